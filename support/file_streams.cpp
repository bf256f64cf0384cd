#include "support/file_streams.h"

#include <vector>

#include "platform/file_system.h"
#include "platform/sleep.h"

namespace quenrift {
namespace {

constexpr int kOpenRetries = 10;
constexpr int kRetryPauseMilliseconds = 100;
// Memory streams hold sizes in signed 32 bits.
constexpr int64_t kLargestLoadableFile = (int64_t{1} << 31) - 1;

// Another program may hold the file for a moment; retry for about a second.
std::unique_ptr<TNewFileStream> OpenWithRetries(const std::string& path, uint16_t mode) {
  std::unique_ptr<TNewFileStream> file = OpenFileStream(path, mode);
  for (int retry = 0; !file && retry < kOpenRetries; ++retry) {
    SleepMilliseconds(kRetryPauseMilliseconds);
    file = OpenFileStream(path, mode);
  }
  return file;
}

}  // namespace

std::unique_ptr<TNewFileStream> OpenFileStream(const std::string& path, uint16_t mode) {
  if (mode == kFileModeCreate) MakeOwnerWritable(path);
  auto file = std::make_unique<TNewFileStream>(path, mode);
  if (!file->IsOpen()) return nullptr;
  return file;
}

bool SaveStreamToFile(TStream& source, const std::string& path) {
  const int64_t remembered = source.GetPosition64();
  bool saved = false;
  if (std::unique_ptr<TNewFileStream> file = OpenWithRetries(path, kFileModeCreate)) {
    saved = file->CopyFrom(source);
    file.reset();
    // A half-written file would pass for a whole one in the user's folder.
    if (!saved) RemoveFile(path);
  }
  source.SetPosition64(remembered);
  return saved;
}

bool LoadFileToStream(TStrMemoryStream& destination, const std::string& path) {
  const std::unique_ptr<TNewFileStream> file = OpenWithRetries(path, kFileModeReadShareRead);
  if (!file) return false;
  const int64_t size = file->GetSize64();
  if (size < 0 || size > kLargestLoadableFile) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file->Read(bytes.data(), size) != size) return false;
  destination = TStrMemoryStream(std::move(bytes));
  return true;
}

}  // namespace quenrift
