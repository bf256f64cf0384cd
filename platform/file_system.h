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

// Creates a new file for reading and writing (mode bits 0644 before the
// umask). Whatever is at path already (a file, a second name of one, a
// symbolic link, even a dangling one) makes it fail with EEXIST: a write
// never goes through a name that was there before.
OpenedFile CreateNewFile(const std::string& path);

// A new file under a name of its own in folder: prefix + a number + suffix.
// createdPath is its path. Fails only for another reason than a taken name.
OpenedFile CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string& createdPath);

// Whether a file can be created in folder, found by creating one and removing
// it again. Returns 0, or the errno of the failure.
int ProbeFolderWritable(const std::string& folder);

// Why no file could be created in folder: the system's words for error and,
// where the folder is part of one of the kernel's own file systems (proc,
// sysfs, ...) whose answers mislead ("No such file or directory" in /proc),
// that it is.
std::string CreateFailureText(const std::string& folder, int error);

// True for an existing path that is not a directory (links are followed).
bool FileExists(const std::string& path);

// True for an existing directory (links are followed).
bool IsDirectory(const std::string& path);

// Removes a regular file (never a device node, a folder or what a link points
// to). Returns 0, or the errno of the failure.
int RemoveFile(const std::string& path);

// Removes the name path, when it is a regular file or a symbolic link: the
// bytes of a file that has other names, and what a link leads to, stay.
// Returns 0, or the errno of the failure.
int RemoveName(const std::string& path);

// Gives the file at from the name to, in one step, replacing what to named.
// Returns 0, or the errno of the failure.
int RenameFile(const std::string& from, const std::string& to);

// Waits until what was written to the open file is on the disk. Returns 0, or
// the errno of the failure.
int SyncFileToDisk(int fd);

// Waits until the names in folder (a file created or renamed there) are on
// the disk. Returns 0, or the errno of the failure.
int SyncFolderToDisk(const std::string& folder);

}  // namespace quenrift
