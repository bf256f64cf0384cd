#pragma once

#include "textmodule/face_entry_points.h"

namespace quenrift {

// The three languages' texts and fonts as plain read-only data, kept apart
// from the code that chooses among them so they can live in a module of their
// own. Texts are UTF-8; unused slots are empty strings. Trailing spaces are
// part of a text: several are prefixes to which a number or a name is appended.
extern const char* const kEnglishTexts[kTextSlotCount];
extern const char* const kSimplifiedChineseTexts[kTextSlotCount];
extern const char* const kTraditionalChineseTexts[kTextSlotCount];

extern const char kEnglishFontName[];
extern const char kSimplifiedChineseFontName[];
extern const char kTraditionalChineseFontName[];

}  // namespace quenrift
