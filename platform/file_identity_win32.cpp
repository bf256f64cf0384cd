/*
 * Gives files an identity on Windows from an open handle. Paths are first tried as raw devices,
 * which are identified by a number taken from the parsed path without opening anything. Other
 * paths are opened briefly and go through the same handle query as open descriptors.
 */
#include <io.h>
#include <windows.h>

#include "platform/file_identity.h"
#include "platform/raw_device_win32.h"
#include "platform/unique_handle_win32.h"
#include "platform/wide_text_win32.h"

namespace quenrift {
namespace {

// The volume's serial number stands for st_dev and the file index for st_ino.
std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  FileIdentity identity;
  identity.device = information.dwVolumeSerialNumber;
  // The index comes in two 32-bit halves, and the high one is widened before the shift so that no
  // bits are lost: high 1 and low 5 give 0x100000005.
  identity.inode = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool link = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // The file type check rules out pipes and consoles, which have handles too.
  identity.isRegularFile = !directory && !link && GetFileType(handle) == FILE_TYPE_DISK;
  return identity;
}

std::optional<FileIdentity> IdentityOf(const std::string& path, DWORD flags) {
  if (const std::optional<RawDevice> device = ParseRawDevicePath(path)) {
    FileIdentity identity;
    identity.isBlockDevice = true;
    identity.blockDevice = DeviceNumberOf(*device);
    return identity;
  }
  // No access rights are requested, as only attributes are read, and full sharing avoids
  // disturbing other users of the file. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be
  // opened.
  const UniqueHandle handle(CreateFileW(WideText(path).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  if (!handle) return std::nullopt;
  return IdentityOfHandle(handle.get());
}

}  // namespace

std::optional<FileIdentity> IdentityOfPath(const std::string& path) { return IdentityOf(path, 0); }

// A symbolic link or junction is a reparse point, opened as itself.
std::optional<FileIdentity> IdentityOfName(const std::string& path) {
  return IdentityOf(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
  // The handle still belongs to the descriptor, so it is not put in a UniqueHandle, which would
  // close it.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return IdentityOfHandle(handle);
}

}  // namespace quenrift
