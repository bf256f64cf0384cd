#pragma once

#include <cstdint>

#include "platform/volume.h"

namespace quenrift {

// Part of a medium read as a medium of its own: a partition, or the sectors
// from a boot sector on. Its offset 0 is offset start of the medium, and it
// ends after length bytes or where the medium does.
class VolumeSlice final : public Volume {
 public:
  VolumeSlice(Volume& medium, int64_t start, int64_t length) : medium_(medium), start_(start), length_(length) {}

  int64_t ReadAt(void* destination, int64_t count, int64_t offset) override;
  int64_t Length() override;

 private:
  Volume& medium_;
  int64_t start_;
  int64_t length_;
};

}  // namespace quenrift
