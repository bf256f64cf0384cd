/*
 * Turns a loose list of medium ranges into a clean one and feeds it to the object index chunk by
 * chunk. MergeRanges gives the ascending, disjoint ranges that BuildIndex expects. Each chunk is
 * read with some bytes on both sides, while the index is also told which part is the chunk itself.
 */
#include "rebuild/index_pass.h"

#include <algorithm>

namespace quenrift {
namespace {

constexpr int64_t kChunk = 4 << 20;
// Enough to hold a whole "n g obj" or trailer across a chunk edge.
constexpr int64_t kLookBehind = 32;
constexpr int64_t kLookAhead = 64;

}  // namespace

std::vector<std::pair<int64_t, int64_t>> MergeRanges(std::vector<std::pair<int64_t, int64_t>> ranges, int64_t size) {
  for (auto& [first, last] : ranges) {
    first = std::clamp<int64_t>(first, 0, size);
    last = std::clamp<int64_t>(last, 0, size);
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int64_t, int64_t>> merged;
  for (const auto& range : ranges) {
    if (range.first >= range.second) continue;
    // After sorting, only the last merged range can meet this one. [0, 10) and [10, 20) become [0,
    // 20); the max keeps [0, 100) whole when [10, 20) follows.
    if (!merged.empty() && range.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

bool BuildIndex(MediumReader& reader, const std::vector<std::pair<int64_t, int64_t>>& ranges, ObjectIndex& index,
                const std::function<bool(int64_t)>& between) {
  std::vector<uint8_t> buffer;
  for (const auto& [first, last] : ranges) {
    for (int64_t at = first; at < last; at += kChunk) {
      const int64_t length = std::min(kChunk, last - at);
      const int64_t bufferStart = std::max<int64_t>(0, at - kLookBehind);
      buffer = reader.Read(bufferStart, at + length + kLookAhead - bufferStart);
      index.Scan(buffer, bufferStart, at, length);
      // Asked after the scan, so what lies before the reported position is already indexed when
      // the pass stops.
      if (!between(at + length)) return false;
    }
  }
  return true;
}

}  // namespace quenrift
