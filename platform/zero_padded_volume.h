#pragma once

#include <cstdint>
#include <memory>

#include "platform/volume.h"

namespace quenrift {

// A medium whose last sector is cut short (an image file whose size is not a
// multiple of the sector size), read as if it were padded with zeros to
// paddedLength. Bytes the medium held at the open still come only from it: a
// read that finds the medium shorter than that is as short as the medium.
class ZeroPaddedVolume final : public Volume {
 public:
  ZeroPaddedVolume(std::unique_ptr<Volume> medium, int64_t mediumLength, int64_t paddedLength);

  int64_t ReadAt(void* destination, int64_t count, int64_t offset) override;
  // The padded length while the medium is as long as at the open, else its own.
  int64_t Length() override;

 private:
  std::unique_ptr<Volume> medium_;
  int64_t mediumLength_;
  int64_t paddedLength_;
};

}  // namespace quenrift
