#include "textmodule/text_catalogue.h"

#include <stdexcept>

#include "platform/locale_code_page.h"
#include "textmodule/catalogue_tables.h"

namespace quenrift {

TextCatalogue CatalogueForCodePage(uint32_t codePage) {
  switch (codePage) {
    case 936:
      return {kSimplifiedChineseTexts, kSimplifiedChineseFontName};
    case 950:
      return {kTraditionalChineseTexts, kTraditionalChineseFontName};
    default:
      return {kEnglishTexts, kEnglishFontName};
  }
}

const TextCatalogue& Catalogue() {
  // Chosen on first use and kept: the language never changes during a run.
  static const TextCatalogue chosen = CatalogueForCodePage(SystemCodePage());
  return chosen;
}

std::string Text(int slot) {
  if (slot < 0 || slot >= kTextSlotCount) {
    throw std::out_of_range("text slot " + std::to_string(slot) + " does not exist");
  }
  return Catalogue().slots[slot];
}

}  // namespace quenrift
