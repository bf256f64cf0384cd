/*
 * Picks one of three built-in text tables, with its matching font, by the system's code page:
 * dllInitFace stores the choice in chosenFace, and dllGetFace hands out the two pointers kept
 * there.
 */
#include "platform/locale_code_page.h"
#include "textmodule/face_entry_points.h"
#include "textmodule/module/catalogue_tables.h"

namespace quenrift {
namespace {

struct Face {
  const char* const* table;
  const char* fontName;
};

Face FaceForCodePage(uint32_t codePage) {
  switch (codePage) {
    case 936:
      return {kSimplifiedChineseTexts, kSimplifiedChineseFontName};
    case 950:
      return {kTraditionalChineseTexts, kTraditionalChineseFontName};
    // Any other code page, such as 1252 or 932, gets English, so the choice cannot fail.
    default:
      return {kEnglishTexts, kEnglishFontName};
  }
}

// English until dllInitFace has chosen, so the module never hands out null.
Face chosenFace = {kEnglishTexts, kEnglishFontName};

}  // namespace
}  // namespace quenrift

void dllInitFace(const char* /*programPath*/) { quenrift::chosenFace = quenrift::FaceForCodePage(quenrift::SystemCodePage()); }

void dllGetFace(const char* const** table, const char** fontName) {
  *table = quenrift::chosenFace.table;
  *fontName = quenrift::chosenFace.fontName;
}
