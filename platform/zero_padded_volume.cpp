/*
 * Reads a medium and continues it with zero bytes up to a longer length, so that a caller sees a
 * whole last sector.
 */
#include "platform/zero_padded_volume.h"

#include <algorithm>
#include <cstring>

namespace quenrift {

ZeroPaddedVolume::ZeroPaddedVolume(std::unique_ptr<Volume> medium, int64_t mediumLength, int64_t paddedLength)
    : medium_(std::move(medium)), mediumLength_(mediumLength), paddedLength_(paddedLength) {}

int64_t ZeroPaddedVolume::ReadAt(void* destination, int64_t count, int64_t offset) {
  if (offset < 0 || count < 0) return medium_->ReadAt(destination, count, offset);
  const int64_t held = std::clamp<int64_t>(mediumLength_ - offset, 0, count);
  const int64_t got = held > 0 ? medium_->ReadAt(destination, held, offset) : 0;
  if (got < held) return got;
  // With mediumLength_ 1000 and paddedLength_ 1024, a 100-byte read at 950 gets 50 bytes from the
  // medium, then 24 zeros, and returns 74; from 1024 on it returns 0.
  const int64_t padded = std::clamp<int64_t>(paddedLength_ - offset, got, count);
  std::memset(static_cast<char*>(destination) + got, 0, static_cast<size_t>(padded - got));
  return padded;
}

int64_t ZeroPaddedVolume::Length() {
  const int64_t length = medium_->Length();
  return length == mediumLength_ ? paddedLength_ : length;
}

}  // namespace quenrift
