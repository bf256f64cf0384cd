#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace quenrift {

enum class FileAccess { Read, Write, ReadWrite };

struct OpenedFile {
  UniqueFd fd;    // invalid when the open failed
  int error = 0;  // errno of the failed open
};

// Opens a file that exists already. A directory is refused (EISDIR).
OpenedFile OpenExistingFile(const std::string& path, FileAccess access);

// Creates a file for reading and writing (mode bits 0644 before the umask), or
// empties the file that is there. A symbolic link at path is never followed:
// the open fails, so a link planted in a target folder cannot redirect the write.
OpenedFile CreateOrTruncateFile(const std::string& path);

// True for an existing path that is not a directory (links are followed).
bool FileExists(const std::string& path);

// True for an existing directory (links are followed).
bool IsDirectory(const std::string& path);

// Adds owner write permission to a regular file so that it can be replaced;
// never acts through a symbolic link. True when the owner may write it afterwards.
bool MakeOwnerWritable(const std::string& path);

// Removes a regular file (never a device node, a folder or what a link points
// to). Returns 0, or the errno of the failure.
int RemoveFile(const std::string& path);

}  // namespace quenrift
