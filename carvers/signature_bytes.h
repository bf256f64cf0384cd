#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quenrift {

// Text patterns are compared without their terminating zero.
template <size_t N>
bool HasText(const uint8_t* bytes, size_t offset, const char (&text)[N]) {
  return std::memcmp(bytes + offset, text, N - 1) == 0;
}

template <size_t N>
bool HasBytes(const uint8_t* bytes, size_t offset, const std::array<uint8_t, N>& pattern) {
  return std::memcmp(bytes + offset, pattern.data(), N) == 0;
}

}  // namespace quenrift
