#include <windows.h>

#include <limits>

#include "platform/disk_space.h"
#include "platform/wide_text_win32.h"

namespace quenrift {

std::optional<int64_t> FreeBytesAt(const std::string& path) {
  // The bytes this user may still write, after any quota.
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(WideText(path).c_str(), &available, nullptr, nullptr)) return std::nullopt;
  constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(std::min<uint64_t>(available.QuadPart, kLargest));
}

}  // namespace quenrift
