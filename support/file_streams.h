#pragma once

#include <memory>
#include <string>

#include "support/memory_stream.h"
#include "support/new_file_stream.h"

namespace quenrift {

// Opens a file by the mode table of TNewFileStream; nothing when the open fails.
// Before creating over an existing file it lets the owner write it, so that a
// read-only file can be replaced.
std::unique_ptr<TNewFileStream> OpenFileStream(const std::string& path, uint16_t mode);

// Writes the whole source into a new or emptied file, trying to open it up to
// 11 times 100 ms apart. True only when every byte was written. The file is
// closed and the source's position restored in every case.
bool SaveStreamToFile(TStream& source, const std::string& path);

// Replaces the destination with the whole file, opened for reading with the
// same retries. False, leaving the destination untouched, when the file cannot
// be opened or read whole, or holds 2 GiB or more.
bool LoadFileToStream(TStrMemoryStream& destination, const std::string& path);

}  // namespace quenrift
