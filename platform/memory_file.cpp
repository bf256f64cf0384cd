/*
 * Fills a memfd and then seals it, in that order because the write seal refuses later writes.
 */
#include "platform/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"

namespace quenrift {

UniqueFd CreateSealedMemoryFile(const std::string& name, std::span<const uint8_t> bytes, std::string& error) {
  // Without MFD_ALLOW_SEALING the F_ADD_SEALS below would fail with EPERM.
  UniqueFd file(memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file) {
    error = std::strerror(errno);
    return {};
  }
  const auto size = static_cast<int64_t>(bytes.size());
  if (WriteToFile(file.get(), bytes.data(), size) != size) {
    error = std::strerror(errno);
    return {};
  }
  // Whoever maps the file later sees exactly these bytes.
  if (fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    error = std::strerror(errno);
    return {};
  }
  return file;
}

// The path works only while fd stays open; in another process it would mean that process's own
// descriptor.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace quenrift
