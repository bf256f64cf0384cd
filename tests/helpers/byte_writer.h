#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenrift {

// Builds crafted files for carver tests, field by field, in either byte order.
class ByteWriter {
 public:
  ByteWriter& PutBytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  ByteWriter& PutText(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  ByteWriter& Put8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  ByteWriter& PutLe16(uint16_t value) { return PutLe(value, 2); }
  ByteWriter& PutLe32(uint32_t value) { return PutLe(value, 4); }
  ByteWriter& PutLe64(uint64_t value) { return PutLe(value, 8); }
  ByteWriter& PutBe16(uint16_t value) { return PutBe(value, 2); }
  ByteWriter& PutBe32(uint32_t value) { return PutBe(value, 4); }
  ByteWriter& PutBe64(uint64_t value) { return PutBe(value, 8); }
  // Appends count copies of fill.
  ByteWriter& Fill(size_t count, uint8_t fill = 0) {
    bytes_.insert(bytes_.end(), count, fill);
    return *this;
  }
  // Pads with fill up to size bytes in all (nothing when already that long).
  ByteWriter& PadTo(size_t size, uint8_t fill = 0) {
    if (bytes_.size() < size) bytes_.resize(size, fill);
    return *this;
  }
  // Overwrites bytes already written, e.g. a size known only at the end.
  ByteWriter& PatchLe32(size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    return *this;
  }
  ByteWriter& PatchLe64(size_t at, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) bytes_.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    return *this;
  }

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  ByteWriter& PutLe(uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  ByteWriter& PutBe(uint64_t value, size_t width) {
    for (size_t i = width; i > 0; --i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * (i - 1))));
    return *this;
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace quenrift
