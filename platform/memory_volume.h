#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "platform/volume.h"

namespace quenrift {

// A medium held in memory, for tests and fuzzers. Chosen byte ranges can be
// made to fail, reads can fail once and then succeed, and the whole medium
// can vanish, to stand for bad sectors, a weak disk and a disk that is pulled
// out during a run.
class MemoryVolume final : public Volume {
 public:
  explicit MemoryVolume(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int64_t ReadAt(void* destination, int64_t count, int64_t offset) override {
    ++reads_;
    if (vanished_ || offset < 0 || count < 0) return -1;
    if (failFirstRead_ && firstReads_.insert(offset).second) return -1;
    if (failPercent_ > 0 && random_() % 100 < failPercent_) return -1;
    const int64_t size = static_cast<int64_t>(bytes_.size());
    const int64_t end = offset >= size ? offset : std::min(size, offset + count);
    for (const auto& [first, last] : failing_) {
      if (first < end && offset <= last) return -1;
    }
    if (end > offset) std::memcpy(destination, bytes_.data() + offset, static_cast<size_t>(end - offset));
    return end - offset;
  }

  int64_t Length() override { return lengthFails_ ? -1 : static_cast<int64_t>(bytes_.size()); }

  // Every read touching bytes first..last (inclusive) fails.
  void FailBytes(int64_t first, int64_t last) { failing_.insert({first, last}); }
  // The first read at each offset fails; the next there succeeds.
  void FailFirstReadAtEachOffset() { failFirstRead_ = true; }
  // Each read fails with this chance in percent, drawn from a fixed seed so
  // that a run is repeatable; tried again, it may succeed.
  void FailAtRandom(uint32_t percent, uint32_t seed) {
    failPercent_ = percent;
    random_.seed(seed);
  }
  void Vanish() { vanished_ = true; }
  void FailLength() { lengthFails_ = true; }
  int64_t Reads() const { return reads_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::set<std::pair<int64_t, int64_t>> failing_;
  bool failFirstRead_ = false;
  std::set<int64_t> firstReads_;
  uint32_t failPercent_ = 0;
  std::minstd_rand random_;
  bool vanished_ = false;
  bool lengthFails_ = false;
  int64_t reads_ = 0;
};

}  // namespace quenrift
