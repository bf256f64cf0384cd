#include "rebuild/ascii85.h"

#include <algorithm>

namespace quenrift {
namespace {

constexpr int kGroupCharacters = 5;
constexpr uint64_t kLargestGroup = 0xFFFFFFFF;

}  // namespace

int64_t Ascii85Data::DataOffsetOf(int64_t offset) const {
  if (groupStarts.empty() || offset < 0) return 0;
  return groupStarts[std::min(static_cast<size_t>(offset / 4), groupStarts.size() - 1)];
}

Ascii85Data DecodeAscii85(ByteView data) {
  Ascii85Data result;
  result.decoded.reserve(data.size() / kGroupCharacters * 4 + 4);
  uint64_t value = 0;
  int count = 0;
  int64_t groupStart = 0;
  // Some writers keep the "<~" that opens ASCII base-85 text elsewhere.
  size_t pos = data.size() >= 2 && data[0] == '<' && data[1] == '~' ? 2 : 0;
  const auto bad = [&](size_t at) {
    result.firstBad = static_cast<int64_t>(at);
    return result;
  };
  for (; pos < data.size(); ++pos) {
    const uint8_t c = data[pos];
    if (IsPdfWhiteSpace(c)) continue;
    if (c == '~') {
      if (pos + 1 >= data.size() || data[pos + 1] != '>') return bad(pos);
      // A last group of two to four characters stands for one byte fewer.
      if (count == 1) return bad(pos);
      if (count > 1) {
        for (int i = count; i < kGroupCharacters; ++i) value = value * 85 + 84;
        if (value > kLargestGroup) return bad(pos);
        result.groupStarts.push_back(groupStart);
        for (int i = 0; i < count - 1; ++i) result.decoded.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
      }
      // Only white space may follow the end (the line end before "endstream").
      for (size_t after = pos + 2; after < data.size(); ++after) {
        if (!IsPdfWhiteSpace(data[after])) return bad(after);
      }
      return result;
    }
    if (c == 'z' && count == 0) {
      result.groupStarts.push_back(static_cast<int64_t>(pos));
      result.decoded.insert(result.decoded.end(), 4, 0);
      continue;
    }
    if (c < '!' || c > 'u') return bad(pos);
    if (count == 0) groupStart = static_cast<int64_t>(pos);
    value = value * 85 + (c - '!');
    if (++count == kGroupCharacters) {
      if (value > kLargestGroup) return bad(pos);
      result.groupStarts.push_back(groupStart);
      for (int i = 0; i < 4; ++i) result.decoded.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
      value = 0;
      count = 0;
    }
  }
  // Data cut before its "~>" reads as far as it goes; the Flate check after
  // it tells whether anything was lost.
  return result;
}

}  // namespace quenrift
