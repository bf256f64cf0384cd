/*
 * Recognises an object header and a cross-reference section's /Prev value by scanning bytes,
 * without building a parsed document. The small scanners move a position forward, stop at the
 * given end and return how far they went, so the two checks can chain them and judge the counts.
 * The section check reuses the object check to admit the stream form.
 */
#include "carvers/pdf_revision.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quenrift {
namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsWhite(uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0'; }
// strchr also matches the terminating NUL of its list, so a zero byte is excluded separately.
bool IsDelimiter(uint8_t c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0'; }

// Skips the digits at pos; how many there were (none past most).
int64_t SkipDigits(const uint8_t* data, int64_t& pos, int64_t end, int64_t most) {
  // Up to most + 1 digits are taken, so a count above most tells the caller the number is too
  // long.
  const int64_t from = pos;
  while (pos < end && IsDigit(data[pos]) && pos - from <= most) ++pos;
  return pos - from;
}

int64_t SkipWhite(const uint8_t* data, int64_t& pos, int64_t end) {
  const int64_t from = pos;
  while (pos < end && IsWhite(data[pos])) ++pos;
  return pos - from;
}

// Where word first stands in [from, end), or end.
int64_t Find(const uint8_t* data, int64_t from, int64_t end, std::string_view word) {
  // The view begins at data, not at from, so a match is already a document offset.
  const std::string_view text(reinterpret_cast<const char*>(data), static_cast<size_t>(end));
  const size_t at = text.find(word, static_cast<size_t>(from));
  return at == std::string_view::npos ? end : static_cast<int64_t>(at);
}

// Object numbers and generations are no longer than this many digits in any
// document a carve can hold.
constexpr int64_t kMostNumberDigits = 10;
constexpr int64_t kMostGenerationDigits = 5;

}  // namespace

bool ObjectBeginsAt(const uint8_t* data, int64_t available) {
  const int64_t end = std::min(available, kObjectHeaderLookahead);
  int64_t pos = 0;
  const int64_t number = SkipDigits(data, pos, end, kMostNumberDigits);
  if (number == 0 || number > kMostNumberDigits || SkipWhite(data, pos, end) == 0) return false;
  const int64_t generation = SkipDigits(data, pos, end, kMostGenerationDigits);
  if (generation == 0 || generation > kMostGenerationDigits || SkipWhite(data, pos, end) == 0) return false;
  // The fourth byte must be available too, as it separates "obj" from a longer word such as
  // "object".
  if (end - pos < 4 || std::memcmp(data + pos, "obj", 3) != 0) return false;
  return IsWhite(data[pos + 3]) || IsDelimiter(data[pos + 3]);
}

bool SectionNamesPrev(const uint8_t* document, int64_t sectionAt, int64_t end, int64_t prev) {
  if (sectionAt < 0 || sectionAt >= end) return false;
  const uint8_t* section = document + sectionAt;
  const int64_t available = end - sectionAt;
  int64_t dictionary = 0;
  if (available >= 4 && std::memcmp(section, "xref", 4) == 0) {
    // Without a "trailer" this is end, which leaves the key loop nothing to search.
    dictionary = Find(document, sectionAt, end, "trailer");
  } else if (ObjectBeginsAt(section, available)) {
    dictionary = sectionAt;
  } else {
    return false;
  }
  // A stream's data may hold anything: only its dictionary is read.
  const int64_t dictionaryEnd = Find(document, dictionary, end, "stream");
  // Find returns dictionaryEnd when no key is left, which ends the loop.
  for (int64_t key = Find(document, dictionary, dictionaryEnd, "/Prev"); key < dictionaryEnd;
       key = Find(document, key + 1, dictionaryEnd, "/Prev")) {
    int64_t pos = key + 5;
    if (pos < dictionaryEnd && !IsWhite(document[pos])) continue;  // a longer name
    SkipWhite(document, pos, dictionaryEnd);
    const int64_t digitsAt = pos;
    constexpr int64_t kMostOffsetDigits = 15;
    const int64_t digits = SkipDigits(document, pos, dictionaryEnd, kMostOffsetDigits);
    // The first whole /Prev key decides; a value that is no number, or too long, is not passed
    // over for a later key.
    if (digits == 0 || digits > kMostOffsetDigits) return false;
    int64_t value = 0;
    // Fifteen digits at most keep the value far below the 64-bit limit. Leading zeros do not
    // matter: 0116 equals 116.
    for (int64_t i = digitsAt; i < pos; ++i) value = value * 10 + (document[i] - '0');
    return value == prev;
  }
  return false;
}

}  // namespace quenrift
