#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quenrift {
namespace {

OpenedFile OpenWithFlags(const std::string& path, int flags) {
  OpenedFile opened;
  opened.fd.Reset(::open(path.c_str(), flags | O_CLOEXEC, 0644));
  if (!opened.fd) opened.error = errno;
  return opened;
}

bool StatIs(const std::string& path, bool directory) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) == directory;
}

}  // namespace

OpenedFile OpenExistingFile(const std::string& path, FileAccess access) {
  int flags = O_RDONLY;
  if (access == FileAccess::Write) flags = O_WRONLY;
  if (access == FileAccess::ReadWrite) flags = O_RDWR;
  OpenedFile opened = OpenWithFlags(path, flags);
  struct stat status {};
  if (opened.fd && ::fstat(opened.fd.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
    opened.fd.Reset();
    opened.error = EISDIR;
  }
  return opened;
}

OpenedFile CreateOrTruncateFile(const std::string& path) {
  return OpenWithFlags(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

bool FileExists(const std::string& path) { return StatIs(path, false); }

bool IsDirectory(const std::string& path) { return StatIs(path, true); }

bool MakeOwnerWritable(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if ((status.st_mode & S_IWUSR) != 0) return true;
  // The flag refuses a link swapped in after the lstat.
  const mode_t writable = (status.st_mode & 07777) | S_IWUSR;
  return ::fchmodat(AT_FDCWD, path.c_str(), writable, AT_SYMLINK_NOFOLLOW) == 0;
}

int RemoveFile(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EPERM;
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace quenrift
