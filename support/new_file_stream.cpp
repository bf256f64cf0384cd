/*
 * Turns a mode into an open file or an errno, then hands the descriptor to the handle stream and
 * keeps the error as the mark of whether the open worked.
 */
#include "support/new_file_stream.h"

#include <cerrno>
#include <optional>

namespace quenrift {
namespace {

constexpr uint16_t kLargestSharing = 4;

// The access of an open-existing mode, or nothing for a mode that names none.
std::optional<FileAccess> AccessOfMode(uint16_t mode) {
  // The sharing is checked, then dropped: 0x20 has sharing 2 and access 0 and opens for reading,
  // while 0x50 has sharing 5 and ends in EINVAL.
  if (((mode >> 4) & 0xF) > kLargestSharing) return std::nullopt;
  switch (mode & 3) {
    case 0:
      return FileAccess::Read;
    case 1:
      return FileAccess::Write;
    case 2:
      return FileAccess::ReadWrite;
    default:
      return std::nullopt;
  }
}

OpenedFile OpenByMode(const std::string& path, uint16_t mode) {
  // Tested first, because 0xFFFF taken as an ordinary mode would be refused for its sharing bits
  // of 15.
  if (mode == kFileModeCreate) return CreateNewFile(path);
  const std::optional<FileAccess> access = AccessOfMode(mode);
  if (!access) return OpenedFile{UniqueFd(), EINVAL};
  return OpenExistingFile(path, *access);
}

}  // namespace

TNewFileStream::TNewFileStream(const std::string& path, uint16_t mode) : TNewFileStream(OpenByMode(path, mode)) {}

// Only the descriptor is moved out, so the error can still be read afterwards.
TNewFileStream::TNewFileStream(OpenedFile opened) : TNTHandleStream(std::move(opened.fd)), openError_(opened.error) {}

std::optional<FileIdentity> TNewFileStream::Identity() const {
  if (!IsOpen()) return std::nullopt;
  return IdentityOfOpenFile(Handle());
}

int TNewFileStream::SyncToDisk() const { return SyncFileToDisk(Handle()); }

}  // namespace quenrift
