#include "support/file_streams.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "platform/sleep.h"
#include "platform/utf8_path.h"

namespace quenrift {
namespace {

constexpr int kOpenRetries = 10;
constexpr int kRetryPauseMilliseconds = 100;
// Memory streams hold sizes in signed 32 bits.
constexpr int64_t kLargestLoadableFile = (int64_t{1} << 31) - 1;

// Another program may hold a file to be read for a moment; a file to be
// created is waited for only while CreateMayPassLater says so.
bool WorthRetrying(uint16_t mode, int error) { return mode != kFileModeCreate || CreateMayPassLater(error); }

std::unique_ptr<TNewFileStream> OpenWithRetries(const std::string& path, uint16_t mode, int& error) {
  for (int retry = 0;; ++retry) {
    auto file = std::make_unique<TNewFileStream>(path, mode);
    error = file->openError();
    if (file->IsOpen()) return file;
    if (retry == kOpenRetries || !WorthRetrying(mode, error)) return nullptr;
    SleepMilliseconds(kRetryPauseMilliseconds);
  }
}

// Fills the file just created at path from the whole source; a file that
// could not be filled is removed, as a half-written one would pass for a whole
// one in the user's folder.
SavedFile FillNewFile(TStream& source, TNewFileStream& file, const std::string& path) {
  SavedFile saved;
  saved.identity = file.Identity().value_or(FileIdentity{});
  errno = 0;
  if (!file.CopyFrom(source)) saved.error = errno != 0 ? errno : EIO;
  if (saved.error != 0) RemoveOwnFile(path, saved.identity);
  return saved;
}

}  // namespace

bool CreateMayPassLater(int error) {
  return error == EINTR || error == EAGAIN || error == EBUSY || error == EMFILE || error == ENFILE ||
         error == ENOMEM;
}

bool RemoveOwnFile(const std::string& path, const FileIdentity& created) {
  const std::optional<FileIdentity> named = IdentityOfName(path);
  return named && named->SameFileAs(created) && RemoveFile(path) == 0;
}

std::unique_ptr<TNewFileStream> OpenFileStream(const std::string& path, uint16_t mode) {
  auto file = std::make_unique<TNewFileStream>(path, mode);
  if (!file->IsOpen()) return nullptr;
  return file;
}

SavedFile SaveStreamToFile(TStream& source, const std::string& path, ExistingName existing) {
  const int64_t remembered = source.GetPosition64();
  if (existing == ExistingName::Replace) RemoveName(path);
  SavedFile saved;
  if (std::unique_ptr<TNewFileStream> file = OpenWithRetries(path, kFileModeCreate, saved.error)) {
    saved = FillNewFile(source, *file, path);
  }
  source.SetPosition64(remembered);
  return saved;
}

namespace {

// Writes source to a new file beside path and renames it over path, while
// path still names expected (or, with none expected, names nothing). With
// durable, the new file is on the disk before it takes the name, and the
// name after; beforeRename runs between the write and the rename.
SavedFile ReplaceThroughNewFile(TStream& source, const std::string& path, const std::optional<FileIdentity>& expected,
                                bool durable, const std::function<void()>& beforeRename) {
  const int64_t remembered = source.GetPosition64();
  const std::filesystem::path target = PathOfUtf8(path);
  const std::string folder = target.has_parent_path() ? Utf8OfPath(target.parent_path()) : ".";
  std::string replacement;
  OpenedFile opened = CreateUniqueFile(folder, "." + Utf8OfPath(target.filename()) + ".", ".new", replacement);
  SavedFile saved;
  saved.error = opened.error;
  if (opened.fd) {
    TNewFileStream file(std::move(opened));
    saved = FillNewFile(source, file, replacement);
    if (saved && durable) saved.error = file.SyncToDisk();
  }
  source.SetPosition64(remembered);
  if (!saved) {
    RemoveOwnFile(replacement, saved.identity);
    return saved;
  }
  if (beforeRename) beforeRename();
  // Only the file this run wrote is replaced; anything put there since stays.
  const std::optional<FileIdentity> named = IdentityOfName(path);
  if (!expected) {
    saved.error = named ? EEXIST : RenameFile(replacement, path);
  } else if (!named) {
    saved.error = ENOENT;
  } else if (!named->isRegularFile || !named->SameFileAs(*expected)) {
    saved.error = EEXIST;
  } else {
    saved.error = RenameFile(replacement, path);
  }
  if (saved && durable) saved.error = SyncFolderToDisk(folder);
  if (!saved) RemoveOwnFile(replacement, saved.identity);
  return saved;
}

}  // namespace

SavedFile ReplaceOwnFile(TStream& source, const std::string& path, const FileIdentity& expected) {
  return ReplaceThroughNewFile(source, path, expected, false, {});
}

SavedFile ReplaceOwnFileDurably(TStream& source, const std::string& path, const std::optional<FileIdentity>& expected,
                                const std::function<void()>& beforeRename) {
  return ReplaceThroughNewFile(source, path, expected, true, beforeRename);
}

bool LoadFileToStream(TStrMemoryStream& destination, const std::string& path) {
  int error = 0;
  const std::unique_ptr<TNewFileStream> file = OpenWithRetries(path, kFileModeReadShareRead, error);
  if (!file) return false;
  const int64_t size = file->GetSize64();
  if (size < 0 || size > kLargestLoadableFile) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file->Read(bytes.data(), size) != size) return false;
  destination = TStrMemoryStream(std::move(bytes));
  return true;
}

}  // namespace quenrift
