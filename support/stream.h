#pragma once

#include <cstdint>

#include "platform/file_io.h"

namespace quenrift {

// A sequence of bytes with a 64-bit position and size. Read and Write report
// failure by moving fewer bytes than asked (0 when nothing could be moved).
class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position as the stream reports it (-1 for a file that failed).
  virtual int64_t Seek64(SeekOrigin origin, int64_t offset) = 0;
  // Makes the stream exactly size bytes long.
  virtual void SetSize64(int64_t size) = 0;

  // Leaves the position where it was.
  int64_t GetSize64();
  int64_t GetPosition64() { return Seek64(SeekOrigin::Current, 0); }
  void SetPosition64(int64_t position) { Seek64(SeekOrigin::Begin, position); }

  // Copies the whole source, from its beginning, to this stream's position.
  // True only when every byte was read and written.
  bool CopyFrom(TStream& source);

  // Writes this whole stream, from its beginning, to destination; true only
  // when every byte was moved. Streams that hold their bytes in memory hand
  // them over in one write instead of through a copy buffer.
  virtual bool WriteAllTo(TStream& destination);

 protected:
  TStream() = default;
  TStream(const TStream&) = default;
  TStream(TStream&&) = default;
  TStream& operator=(const TStream&) = default;
  TStream& operator=(TStream&&) = default;
};

}  // namespace quenrift
