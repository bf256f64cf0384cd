#pragma once

#include <cstddef>
#include <cstdint>

namespace quenrift {

// A medium opened for reading only. Every read names its own byte offset, so
// no reader depends on a file position left behind by another.
class Volume {
 public:
  virtual ~Volume() = default;

  // Reads up to count bytes at offset. Returns the number of bytes read (fewer
  // than count only at the end of the medium) or -1 when the read failed.
  virtual int64_t ReadAt(void* destination, int64_t count, int64_t offset) = 0;

  // Length of the medium in bytes, or -1 when the system cannot tell.
  virtual int64_t Length() = 0;
};

}  // namespace quenrift
