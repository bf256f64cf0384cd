#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quenrift {

// SHA-256 of a byte stream fed in pieces, so that a report can name each
// rescued file by the digest forensic tools compare.
class Sha256 {
 public:
  Sha256();
  void Add(std::span<const uint8_t> bytes);
  // The digest as 64 lowercase hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Compress(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_{};
  size_t held_ = 0;
  uint64_t length_ = 0;
};

std::string Sha256Hex(std::span<const uint8_t> bytes);
// The digest of a text's bytes.
std::string Sha256HexOfText(std::string_view text);

}  // namespace quenrift
