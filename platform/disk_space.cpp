/*
 * Turns the free block count of a file system into bytes, capped at the largest int64_t.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <limits>

namespace quenrift {

std::optional<int64_t> FreeBytesAt(const std::string& path) {
  struct statvfs status {};
  if (::statvfs(path.c_str(), &status) != 0) return std::nullopt;
  const uint64_t blocks = status.f_bavail;
  const uint64_t blockBytes = status.f_frsize;
  constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Dividing before multiplying finds an overflow without causing one; a zero block size skips the
  // division.
  if (blockBytes != 0 && blocks > kLargest / blockBytes) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(blocks * blockBytes);
}

}  // namespace quenrift
