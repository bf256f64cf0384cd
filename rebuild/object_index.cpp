/*
 * Finds the landmarks of PDFs in buffers of the medium and answers questions about where they lie.
 * Scan searches its range once for each of four words and appends what passes the tests, as medium
 * positions, to one list per kind, with objects also filed by number and generation. The lookups
 * are binary searches over those lists, so they give right answers only if Scan was called with
 * ascending ranges.
 */
#include "rebuild/object_index.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "rebuild/xref_parser.h"
#include "support/line_end.h"

namespace quenrift {
namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Reads "n g" backwards from just before "obj" at keyword. Returns the
// position of the first digit of n, or -1.
int64_t ObjectStart(ByteView buffer, int64_t keyword, int64_t& number, int64_t& generation) {
  // p walks backwards and always rests on the next byte not yet taken; it reaches -1 at the start
  // of the buffer.
  int64_t p = keyword - 1;
  auto spaces = [&] {
    // At least one and at most 8 white-space bytes are taken; a ninth is left for digits, which
    // then fails.
    const int64_t before = p;
    while (p >= 0 && IsPdfWhiteSpace(buffer[static_cast<size_t>(p)]) && before - p < 8) --p;
    return p < before;
  };
  auto digits = [&](int maxDigits, int64_t& value) {
    const int64_t last = p;
    while (p >= 0 && IsDigit(buffer[static_cast<size_t>(p)]) && last - p < maxDigits) --p;
    // A run longer than maxDigits is refused, not cut: "123456 obj" has no generation, since a
    // digit remains after five were taken.
    if (p == last || (p >= 0 && IsDigit(buffer[static_cast<size_t>(p)]))) return false;
    value = 0;
    // Ten digits at most reach 9999999999, which fits in 64 bits.
    for (int64_t i = p + 1; i <= last; ++i) value = value * 10 + (buffer[static_cast<size_t>(i)] - '0');
    return true;
  };
  // The order is that of reading backwards, generation before number. For "12 0 obj" the keyword
  // is at 5, generation 0 is read at 3, number 12 at 1 and 0, and the result is 0.
  if (!spaces() || !digits(5, generation) || !spaces() || !digits(10, number)) return -1;
  return p + 1;
}

// Calls found for each place in [from, to) where word starts, in ascending order; the word itself
// may run past to. from must not be negative, which is why the callers raise it to 0.
template <typename Found>
void ForEach(ByteView buffer, int64_t from, int64_t to, std::string_view word, Found found) {
  const std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  size_t at = text.find(word, static_cast<size_t>(from));
  while (at != std::string_view::npos && static_cast<int64_t>(at) < to) {
    found(static_cast<int64_t>(at));
    at = text.find(word, at + 1);
  }
}

}  // namespace

void ObjectIndex::Scan(ByteView buffer, int64_t bufferStart, int64_t from, int64_t length) {
  const int64_t first = from - bufferStart;
  const int64_t last = std::min<int64_t>(first + length, static_cast<int64_t>(buffer.size()));
  const int64_t size = static_cast<int64_t>(buffer.size());
  // The keyword, not the number before it, decides which range an object belongs to. Adjoining
  // ranges thus record it once, even when its digits lie before from.
  ForEach(buffer, std::max<int64_t>(first, 0), last, "obj", [&](int64_t keyword) {
    // Passes "obj<<" and "obj" before a space, but not "object". At the buffer's end there is no
    // byte to test and the keyword passes.
    if (keyword + 3 < size && !IsPdfWhiteSpace(buffer[static_cast<size_t>(keyword + 3)]) &&
        !IsPdfDelimiter(buffer[static_cast<size_t>(keyword + 3)])) {
      return;
    }
    Object object;
    // The "obj" in "endobj" is dropped here, because a "d" stands where white space must be.
    const int64_t start = ObjectStart(buffer, keyword, object.number, object.generation);
    if (start < 0) return;
    object.position = bufferStart + start;
    objects_.push_back(object);
    byName_[Key(object.number, object.generation)].push_back(object.position);
  });
  ForEach(buffer, std::max<int64_t>(first, 0), last, "startxref", [&](int64_t keyword) {
    const std::optional<int64_t> offset = ReadTrailerOffset(buffer, keyword);
    if (!offset) return;
    // The 5 is the length of "%%EOF": found at 14, it gives an end of 19 before the line end is
    // added.
    int64_t end = static_cast<int64_t>(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size())
                                           .find("%%EOF", static_cast<size_t>(keyword))) + 5;
    end += OneLineEndLength(buffer.data() + end, size - end);
    trailers_.push_back({bufferStart + keyword, *offset, bufferStart + end});
  });
  ForEach(buffer, std::max<int64_t>(first, 0), last, "%PDF-", [&](int64_t at) {
    // The position on the medium is tested, not the one in the buffer: 1024 is kept, 1030 is not.
    // Starts of larger sectors pass too when their size is a multiple of 512.
    if ((bufferStart + at) % kHeaderAlignment == 0) headers_.push_back(bufferStart + at);
  });
  ForEach(buffer, std::max<int64_t>(first, 0), last, "xref", [&](int64_t keyword) {
    // This also drops the "xref" inside "startxref", which follows a "t".
    if (keyword > 0 && buffer[static_cast<size_t>(keyword - 1)] != '\n' && buffer[static_cast<size_t>(keyword - 1)] != '\r') {
      return;
    }
    xrefKeywords_.push_back(bufferStart + keyword);
  });
}

const std::vector<int64_t>& ObjectIndex::ObjectsNamed(int64_t number, int64_t generation) const {
  // Shared empty list, so that a reference can be returned for a name never seen.
  static const std::vector<int64_t> kNone;
  const auto found = byName_.find(Key(number, generation));
  return found == byName_.end() ? kNone : found->second;
}

std::vector<int64_t> ObjectIndex::HeadersIn(int64_t first, int64_t last) const {
  const auto begin = std::lower_bound(headers_.begin(), headers_.end(), first);
  // Both bounds use lower_bound, which leaves out a header exactly at last: of 512, 1024 and 4096,
  // the range from 1024 to 4096 gives 1024 alone.
  return {begin, std::lower_bound(begin, headers_.end(), last)};
}

std::vector<ObjectIndex::Object> ObjectIndex::ObjectsIn(int64_t first, int64_t last) const {
  const auto begin = std::lower_bound(objects_.begin(), objects_.end(), first,
                                      [](const Object& object, int64_t at) { return object.position < at; });
  std::vector<Object> found;
  for (auto it = begin; it != objects_.end() && it->position < last; ++it) found.push_back(*it);
  return found;
}

std::vector<ObjectIndex::Trailer> ObjectIndex::TrailersIn(int64_t first, int64_t last) const {
  // A trailer belongs to the range by its "startxref", even when its end lies past last.
  const auto begin = std::lower_bound(trailers_.begin(), trailers_.end(), first,
                                      [](const Trailer& trailer, int64_t at) { return trailer.position < at; });
  std::vector<Trailer> found;
  for (auto it = begin; it != trailers_.end() && it->position < last; ++it) found.push_back(*it);
  return found;
}

std::vector<int64_t> ObjectIndex::XrefKeywordsIn(int64_t first, int64_t last) const {
  const auto begin = std::lower_bound(xrefKeywords_.begin(), xrefKeywords_.end(), first);
  return {begin, std::lower_bound(begin, xrefKeywords_.end(), last)};
}

bool ObjectIndex::HasObjectAt(int64_t position, int64_t number, int64_t generation) const {
  const std::vector<int64_t>& positions = ObjectsNamed(number, generation);
  return std::binary_search(positions.begin(), positions.end(), position);
}

bool ObjectIndex::HasSectionStartAt(int64_t position) const {
  if (std::binary_search(xrefKeywords_.begin(), xrefKeywords_.end(), position)) return true;
  // A cross-reference stream starts as an ordinary object, so any object start is accepted;
  // whether it is such a stream is not looked at.
  const auto at = std::lower_bound(objects_.begin(), objects_.end(), position,
                                   [](const Object& object, int64_t p) { return object.position < p; });
  return at != objects_.end() && at->position == position;
}

}  // namespace quenrift
