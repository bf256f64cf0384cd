#pragma once

#include <cstdint>

#include "platform/unique_fd.h"
#include "support/stream.h"

namespace quenrift {

// A stream over an open file, with 64-bit positions and sizes. A stream whose
// file is not open moves no bytes, seeks to -1 and cannot be resized.
class TNTHandleStream : public TStream {
 public:
  explicit TNTHandleStream(UniqueFd handle) : handle_(std::move(handle)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek64(SeekOrigin origin, int64_t offset) override;
  // Moves the position to size and ends the file there (extending it
  // sparsely). Raises EOSError when the file cannot be extended or cut.
  void SetSize64(int64_t size) override;

 protected:
  int Handle() const { return handle_.get(); }

 private:
  UniqueFd handle_;
};

}  // namespace quenrift
