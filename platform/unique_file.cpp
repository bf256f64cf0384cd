#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/file_system.h"

namespace quenrift {
namespace {

constexpr int kUniqueNameAttempts = 100;

}  // namespace

OpenedFile CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string& createdPath) {
  static std::atomic<uint32_t> counter{0};
  const std::string start = (folder.ends_with('/') ? folder : folder + "/") + prefix + std::to_string(::getpid()) + "-";
  OpenedFile opened;
  // A name that is taken only says another file is there; try the next.
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    createdPath = start + std::to_string(counter.fetch_add(1)) + suffix;
    opened = CreateNewFile(createdPath);
    if (opened.error != EEXIST) break;
  }
  return opened;
}

int ProbeFolderWritable(const std::string& folder) {
  std::string probePath;
  {
    const OpenedFile probe = CreateUniqueFile(folder, ".quenrift-probe-", "", probePath);
    if (!probe.fd) return probe.error;
  }
  // Closed first: Windows removes no file that is still open.
  return RemoveFile(probePath);
}

}  // namespace quenrift
