/*
 * Reads the program's path from its link in /proc.
 */
#include "platform/executable_path.h"

#include <unistd.h>

#include <climits>

namespace quenrift {

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts a long path silently, so a full buffer counts as failure.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return "";
  return std::string(path, static_cast<size_t>(length));
}

}  // namespace quenrift
