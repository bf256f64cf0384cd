#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "source/file_system_map.h"

namespace quenrift {

// A file system's reading as bytes, to carry it from the process that read
// it to the one that uses it. Our own format: a mark, then every field in
// little-endian order, each list or text after its length.
std::vector<uint8_t> EncodeFileSystemReading(const FileSystemReading& reading);

// The reading the bytes hold; nothing unless they hold exactly one. No
// length in the bytes reserves more than the bytes left could fill.
std::optional<FileSystemReading> DecodeFileSystemReading(std::span<const uint8_t> bytes);

}  // namespace quenrift
