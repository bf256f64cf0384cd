/*
 * Shifts reads into the medium by start_ and cuts them at the slice's end.
 */
#include "source/volume_slice.h"

#include <algorithm>

namespace quenrift {

int64_t VolumeSlice::ReadAt(void* destination, int64_t count, int64_t offset) {
  if (offset < 0) return -1;
  if (offset >= length_ || count <= 0) return 0;
  return medium_.ReadAt(destination, std::min(count, length_ - offset), start_ + offset);
}

int64_t VolumeSlice::Length() {
  const int64_t mediumLength = medium_.Length();
  if (mediumLength < 0) return -1;
  // With a medium of 10000 bytes, start_ 9500 and length_ 1000 this gives 500; a start past the
  // medium's end gives 0.
  return std::clamp<int64_t>(mediumLength - start_, 0, length_);
}

}  // namespace quenrift
