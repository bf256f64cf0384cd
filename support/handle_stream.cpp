/*
 * Forwards stream calls to the platform's file functions on the one handle it owns; a read or
 * write count of zero or less returns 0 without reaching them.
 */
#include "support/handle_stream.h"

#include "support/os_error.h"

namespace quenrift {

int64_t TNTHandleStream::Read(void* buffer, int64_t count) {
  return count > 0 ? ReadFromFile(handle_.get(), buffer, count) : 0;
}

int64_t TNTHandleStream::Write(const void* buffer, int64_t count) {
  return count > 0 ? WriteToFile(handle_.get(), buffer, count) : 0;
}

int64_t TNTHandleStream::Seek64(SeekOrigin origin, int64_t offset) { return SeekFile(handle_.get(), offset, origin); }

void TNTHandleStream::SetSize64(int64_t size) {
  // The seek comes before the resize, so a throw does not put the old position back.
  Seek64(SeekOrigin::Begin, size);
  if (const int error = SetFileEnd(handle_.get(), size); error != 0) throw EOSError(error);
}

}  // namespace quenrift
