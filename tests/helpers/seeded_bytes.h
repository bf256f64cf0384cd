#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace quenrift {

// Bytes drawn from a fixed seed: file contents that do not compress and are
// the same on every run.
inline std::vector<uint8_t> SeededBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

}  // namespace quenrift
