/*
 * Wraps the POSIX calls that open, test, remove, rename and sync files, and words the failure to
 * create one. Both ways of opening a file go through OpenWithFlags and hand back a descriptor or
 * an errno in OpenedFile. Removing, renaming and syncing return 0 or the errno directly, so
 * callers need not read errno themselves.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_volume.h"

namespace quenrift {
namespace {

OpenedFile OpenWithFlags(const std::string& path, int flags) {
  OpenedFile opened;
  // The mode 0644 counts only when flags holds O_CREAT; O_CLOEXEC keeps the descriptor out of
  // programs started by exec.
  opened.fd.Reset(::open(path.c_str(), flags | O_CLOEXEC, 0644));
  if (!opened.fd) opened.error = errno;
  return opened;
}

bool StatIs(const std::string& path, bool directory) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  // A missing path or a dangling link has already returned false, whichever kind was asked for. A
  // device node or socket counts as not a directory, so FileExists is true for it.
  return S_ISDIR(status.st_mode) == directory;
}

// Removes the name of a regular file, or of a symbolic link when links is set.
int Unlink(const std::string& path, bool links) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno;
  // lstat describes the link itself, so RemoveFile gets EPERM for a symbolic link while RemoveName
  // goes on to unlink it.
  if (!S_ISREG(status.st_mode) && !(links && S_ISLNK(status.st_mode))) return EPERM;
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

OpenedFile OpenExistingFile(const std::string& path, FileAccess access) {
  int flags = O_RDONLY;
  if (access == FileAccess::Write) flags = O_WRONLY;
  if (access == FileAccess::ReadWrite) flags = O_RDWR;
  OpenedFile opened = OpenWithFlags(path, flags);
  struct stat status {};
  // open accepts a directory for reading, so the kind is checked afterwards, on the descriptor:
  // the name could come to mean something else in between.
  if (opened.fd && ::fstat(opened.fd.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
    opened.fd.Reset();
    opened.error = EISDIR;
  }
  return opened;
}

OpenedFile CreateNewFile(const std::string& path) {
  return OpenWithFlags(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}

bool FileExists(const std::string& path) { return StatIs(path, false); }

bool IsDirectory(const std::string& path) { return StatIs(path, true); }

int RemoveFile(const std::string& path) { return Unlink(path, false); }

int RemoveName(const std::string& path) { return Unlink(path, true); }

int RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SyncFileToDisk(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int SyncFolderToDisk(const std::string& folder) {
  // O_DIRECTORY makes the open fail with ENOTDIR when folder names something else.
  const OpenedFile opened = OpenWithFlags(folder, O_RDONLY | O_DIRECTORY);
  if (!opened.fd) return opened.error;
  return SyncFileToDisk(opened.fd.get());
}

namespace {

std::string KernelFileSystemName(const std::string& folder) {
  struct statfs facts {};
  if (::statfs(folder.c_str(), &facts) != 0) return "";
  switch (facts.f_type) {
    case PROC_SUPER_MAGIC: return "proc";
    case SYSFS_MAGIC: return "sysfs";
    case DEVPTS_SUPER_MAGIC: return "devpts";
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC: return "cgroup";
    case DEBUGFS_MAGIC: return "debugfs";
    case SECURITYFS_MAGIC: return "securityfs";
    default: return "";
  }
}

}  // namespace

std::string CreateFailureText(const std::string& folder, int error) {
  const std::string kernel = KernelFileSystemName(folder);
  // Empty means an unlisted file system or a failed statfs; either way only the system's words are
  // given.
  if (kernel.empty()) return SystemErrorText(error);
  return SystemErrorText(error) + "; it is part of the kernel's " + kernel + " file system, not a disk";
}

}  // namespace quenrift
