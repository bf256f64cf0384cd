#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "helpers/seeded_bytes.h"

namespace quenrift {

// Builds a raw image piece by piece: each piece starts on a whole unit (a
// sector or a cluster) and is padded with zeros to the next, as a file system
// leaves a file's pieces.
class RawImage {
 public:
  explicit RawImage(size_t unit = 512) : unit_(unit) {}

  // Appends bytes from the next unit on; returns the byte offset where they start.
  size_t Append(const std::vector<uint8_t>& bytes) {
    const size_t first = bytes_.size();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    bytes_.resize((bytes_.size() + unit_ - 1) / unit_ * unit_, 0);
    return first;
  }
  // Appends units of seeded random bytes, as stale data on a disk.
  size_t AppendNoise(size_t units, uint32_t seed) { return Append(SeededBytes(units * unit_, seed)); }
  std::vector<uint8_t> Finish(size_t trailingUnits) {
    bytes_.resize(bytes_.size() + trailingUnits * unit_, 0);
    return bytes_;
  }
  size_t unit() const { return unit_; }

 private:
  size_t unit_;
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

}  // namespace quenrift
