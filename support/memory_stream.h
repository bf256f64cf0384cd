#pragma once

#include <cstdint>
#include <vector>

#include "support/stream.h"

namespace quenrift {

// A growable byte buffer read and written like a file. It can take over a
// buffer and hand it out again, so large buffers are saved without a copy.
class TStrMemoryStream : public TStream {
 public:
  TStrMemoryStream() = default;
  // Adopts the bytes; the position is 0.
  explicit TStrMemoryStream(std::vector<uint8_t>&& bytes);

  int64_t Read(void* buffer, int64_t count) override;
  // Writing past the end grows the stream; a gap is filled with zeros.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek64(SeekOrigin origin, int64_t offset) override;
  // Keeps the position unless it lies past the new end, where it moves to the end.
  void SetSize64(int64_t size) override;
  bool WriteAllTo(TStream& destination) override;

  // The stream's content; its size is the stream's size.
  std::vector<uint8_t>& Bytes() { return bytes_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace quenrift
