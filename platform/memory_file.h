#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/unique_fd.h"

namespace quenrift {

// A file that exists only in memory (memfd_create): no path under the file
// system refers to it, so what is put in it never reaches a disk. It holds the
// given bytes and is sealed against any further change. On failure the
// descriptor is invalid and error says why. Windows loads modules only from
// files: there it is a private temporary file, removed when it is closed.
UniqueFd CreateSealedMemoryFile(const std::string& name, std::span<const uint8_t> bytes, std::string& error);

// The path through which this process can open a descriptor it holds.
std::string DescriptorPath(int fd);

}  // namespace quenrift
