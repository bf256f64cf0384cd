#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "support/handle_stream.h"

namespace quenrift {

// Open modes. kFileModeCreate makes a new file for reading and writing and
// fails (EEXIST) when anything is at the path already. Any other mode opens an existing file with the access
// of bits 0-1 (0 read, 1 write, 2 both); bits 4-7 name the sharing (0 to 4),
// which this system does not enforce.
inline constexpr uint16_t kFileModeCreate = 0xFFFF;
inline constexpr uint16_t kFileModeReadShareRead = 0x20;  // read; others may read but not write

// A file stream that opens its file when made and closes it when it goes.
// Making one never fails by itself: a failed open leaves IsOpen() false.
class TNewFileStream : public TNTHandleStream {
 public:
  TNewFileStream(const std::string& path, uint16_t mode);
  // Takes over a file opened (or not) already.
  explicit TNewFileStream(OpenedFile opened);

  bool IsOpen() const { return openError_ == 0; }
  // The errno of a failed open, 0 when the file is open.
  int openError() const { return openError_; }
  // Which file is open, so that it can be told apart later from whatever
  // else may come to bear its name.
  std::optional<FileIdentity> Identity() const;
  // Waits until what was written is on the disk; 0, or the errno of the failure.
  int SyncToDisk() const;

 private:
  int openError_;
};

}  // namespace quenrift
