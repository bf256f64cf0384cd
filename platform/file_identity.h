#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quenrift {

// Which file a path names, so that two paths (or a path and an open medium)
// can be told apart even through links.
struct FileIdentity {
  uint64_t device = 0;  // st_dev: the file system the file lives on
  uint64_t inode = 0;
  bool isBlockDevice = false;
  uint64_t blockDevice = 0;  // st_rdev of a block device node
  bool isRegularFile = false;

  // The same file: the same inode on the same file system.
  bool SameFileAs(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// Links are followed; nothing when the path cannot be examined.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);

// What the name itself is: a symbolic link is not followed.
std::optional<FileIdentity> IdentityOfName(const std::string& path);

// The file an open descriptor refers to.
std::optional<FileIdentity> IdentityOfOpenFile(int fd);

}  // namespace quenrift
