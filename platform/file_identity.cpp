#include "platform/file_identity.h"

#include <sys/stat.h>

namespace quenrift {

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.isBlockDevice = S_ISBLK(status.st_mode);
  if (identity.isBlockDevice) identity.blockDevice = status.st_rdev;
  return identity;
}

}  // namespace quenrift
