/*
 * Wraps the system's file calls so that interruptions and short transfers stay hidden from
 * callers. Reading and writing share one loop, TransferAll, and differ only in the call passed to
 * it.
 */
#include "platform/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quenrift {
namespace {

// One system call moves at most this much; larger counts are split.
constexpr int64_t kLargestTransfer = 1 << 30;

template <typename Byte, typename Call>
int64_t TransferAll(Byte* buffer, int64_t count, Call call) {
  int64_t done = 0;
  while (done < count) {
    // With 3 GiB to move, each call asks for at most 1 GiB and starts where the last one ended.
    const ssize_t moved = call(buffer + done, static_cast<size_t>(std::min(count - done, kLargestTransfer)));
    if (moved < 0 && errno == EINTR) continue;
    // Zero must end the loop as well: at the end of a file read keeps returning it, and done would
    // never reach count.
    if (moved <= 0) break;
    done += moved;
  }
  return done;
}

}  // namespace

int64_t ReadFromFile(int fd, void* buffer, int64_t count) {
  return TransferAll(static_cast<char*>(buffer), count, [fd](char* at, size_t size) { return ::read(fd, at, size); });
}

int64_t WriteToFile(int fd, const void* buffer, int64_t count) {
  return TransferAll(static_cast<const char*>(buffer), count,
                     [fd](const char* at, size_t size) { return ::write(fd, at, size); });
}

int64_t SeekFile(int fd, int64_t offset, SeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == SeekOrigin::Current) whence = SEEK_CUR;
  if (origin == SeekOrigin::End) whence = SEEK_END;
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}

int SetFileEnd(int fd, int64_t size) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // Only an interrupted call is repeated; any other error is returned at once.
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace quenrift
