/*
 * Wraps three ways of asking for a file's status, by path, by name and by descriptor, around one
 * conversion to FileIdentity, so identities from any of them can be compared.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace quenrift {
namespace {

FileIdentity IdentityOfStatus(const struct stat& status) {
  FileIdentity identity;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.isBlockDevice = S_ISBLK(status.st_mode);
  // For anything but a block device blockDevice stays 0, so isBlockDevice must be checked before
  // it is used.
  if (identity.isBlockDevice) identity.blockDevice = status.st_rdev;
  identity.isRegularFile = S_ISREG(status.st_mode);
  return identity;
}

}  // namespace

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityOfStatus(status);
}

std::optional<FileIdentity> IdentityOfName(const std::string& path) {
  struct stat status {};
  // lstat describes a link itself, so a link whose target is gone still has an identity here,
  // unlike in IdentityOfPath.
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityOfStatus(status);
}

std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return IdentityOfStatus(status);
}

}  // namespace quenrift
