#include "textmodule/text_catalogue.h"

#include "platform/locale_code_page.h"

namespace quenrift {
namespace {

// Filled in with the three languages' texts.
const char* const kEmptySlots[kTextSlotCount] = {};

}  // namespace

TextCatalogue CatalogueForCodePage(uint32_t) { return {kEmptySlots, "Tahoma"}; }

const TextCatalogue& Catalogue() {
  static const TextCatalogue chosen = CatalogueForCodePage(SystemCodePage());
  return chosen;
}

std::string Text(int slot) {
  const char* text = Catalogue().slots[slot];
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace quenrift
