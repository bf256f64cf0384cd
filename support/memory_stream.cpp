/*
 * Keeps the bytes in one vector, with a single position that reads, writes and seeks share.
 * Seeking checks nothing, so the position may land before the start or past the end. The next read
 * or write deals with that: both move nothing at a negative position, and past the end a read
 * returns 0 while a write grows the vector.
 */
#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quenrift {

TStrMemoryStream::TStrMemoryStream(std::vector<uint8_t>&& bytes) : bytes_(std::move(bytes)) {}

int64_t TStrMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = static_cast<int64_t>(bytes_.size());
  if (count <= 0 || position_ < 0 || position_ >= size) return 0;
  const int64_t moved = std::min(count, size - position_);
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(moved));
  position_ += moved;
  return moved;
}

int64_t TStrMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  const int64_t end = position_ + count;
  // Grows only, so overwriting the middle keeps the tail. With 10 bytes held, writing 4 at
  // position 12 resizes to 16 and leaves bytes 10 and 11 zero.
  if (end > static_cast<int64_t>(bytes_.size())) bytes_.resize(static_cast<size_t>(end));
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

bool TStrMemoryStream::WriteAllTo(TStream& destination) {
  const int64_t size = static_cast<int64_t>(bytes_.size());
  // The position ends here even when the destination takes fewer bytes.
  position_ = size;
  return destination.Write(bytes_.data(), size) == size;
}

int64_t TStrMemoryStream::Seek64(SeekOrigin origin, int64_t offset) {
  if (origin == SeekOrigin::Begin) position_ = offset;
  if (origin == SeekOrigin::Current) position_ += offset;
  if (origin == SeekOrigin::End) position_ = static_cast<int64_t>(bytes_.size()) + offset;
  return position_;
}

void TStrMemoryStream::SetSize64(int64_t size) {
  if (size < 0) throw std::length_error("a stream cannot have a negative size");
  bytes_.resize(static_cast<size_t>(size));
  position_ = std::min(position_, size);
}

}  // namespace quenrift
