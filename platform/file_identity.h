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
};

// Links are followed; nothing when the path cannot be examined.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);

}  // namespace quenrift
