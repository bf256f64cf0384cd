#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/memory_file.h"
#include "platform/posix_volume.h"
#include "platform/system_error_win32.h"
#include "platform/unique_handle_win32.h"
#include "platform/wide_text_win32.h"

namespace quenrift {
namespace {

std::string LastErrorText() { return SystemErrorText(ErrnoOfLastError()); }

std::wstring NewTemporaryPath(const std::string& name) {
  static std::atomic<uint32_t> counter{0};
  std::vector<wchar_t> folder(MAX_PATH + 1);
  const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) return L"";
  return std::wstring(folder.data(), length) + WideText(name) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1)) + L".tmp";
}

bool WriteAll(HANDLE file, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

}  // namespace

// Windows maps a DLL only from a file. A private temporary file stands in for
// the memory-only one: created new and written, then held open with
// delete-on-close, so that it is removed when the last handle to it closes,
// and shared with readers only, so that nobody changes it meanwhile (the
// loader maps no file that is open for writing, so the writing handle goes first).
UniqueFd CreateSealedMemoryFile(const std::string& name, std::span<const uint8_t> bytes, std::string& error) {
  const std::wstring path = NewTemporaryPath(name);
  if (path.empty()) {
    error = "no folder for temporary files";
    return {};
  }
  UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
  if (!writer) {
    error = LastErrorText();
    return {};
  }
  const bool written = WriteAll(writer.get(), bytes);
  if (!written) error = LastErrorText();
  writer.Reset();
  if (!written) {
    DeleteFileW(path.c_str());
    return {};
  }
  UniqueHandle holder(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!holder) {
    error = LastErrorText();
    DeleteFileW(path.c_str());
    return {};
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(holder.get()), _O_RDONLY);
  if (fd < 0) {
    error = "no descriptor left for the file";
    return {};
  }
  holder.Release();
  return UniqueFd(fd);
}

std::string DescriptorPath(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const DWORD length = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (length == 0) return "";
  std::vector<wchar_t> path(length);
  const DWORD written = GetFinalPathNameByHandleW(handle, path.data(), length, FILE_NAME_NORMALIZED);
  if (written == 0 || written >= length) return "";
  return Utf8Text(std::wstring_view(path.data(), written));
}

}  // namespace quenrift
