#pragma once

#include <cstdint>
#include <string>

namespace quenrift {

inline constexpr int kTextSlotCount = 80;

// The texts of the user interface in one language: 80 numbered slots (an
// unused slot is an empty string, never null) and the font to show them in.
struct TextCatalogue {
  const char* const* slots = nullptr;
  const char* fontName = nullptr;
};

// The catalogue for a code page: 936 Simplified Chinese, 950 Traditional
// Chinese, anything else English.
TextCatalogue CatalogueForCodePage(uint32_t codePage);

// The catalogue chosen once for this process from the system's locale.
const TextCatalogue& Catalogue();

// Text slot N of the chosen catalogue, copied.
std::string Text(int slot);

}  // namespace quenrift
