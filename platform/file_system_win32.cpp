#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/posix_volume.h"
#include "platform/system_error_win32.h"
#include "platform/unique_handle_win32.h"
#include "platform/wide_text_win32.h"

namespace quenrift {
namespace {

// Others may read, write, rename or remove the file meanwhile, as on POSIX
// systems: a rebuild renames its copy over a carve it still holds open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(WideText(path).c_str()); }

bool Exists(DWORD attributes) { return attributes != INVALID_FILE_ATTRIBUTES; }
bool IsFolder(DWORD attributes) { return Exists(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsLink(DWORD attributes) { return Exists(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The layers above hold files by C runtime descriptor, in binary mode.
OpenedFile Adopt(UniqueHandle handle, int flags) {
  OpenedFile opened;
  if (!handle) {
    opened.error = ErrnoOfLastError();
    return opened;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags);
  if (fd < 0) {
    opened.error = EMFILE;
    return opened;
  }
  handle.Release();
  opened.fd.Reset(fd);
  return opened;
}

int RemoveNamed(const std::string& path, bool links) {
  const DWORD attributes = AttributesOf(path);
  if (!Exists(attributes)) return ErrnoOfLastError();
  if (IsFolder(attributes) || (IsLink(attributes) && !links)) return EPERM;
  return DeleteFileW(WideText(path).c_str()) ? 0 : ErrnoOfLastError();
}

}  // namespace

OpenedFile OpenExistingFile(const std::string& path, FileAccess access) {
  if (IsFolder(AttributesOf(path))) return OpenedFile{UniqueFd(), EISDIR};
  DWORD rights = GENERIC_READ;
  int flags = _O_RDONLY;
  if (access == FileAccess::Write) {
    rights = GENERIC_WRITE;
    flags = _O_WRONLY;
  }
  if (access == FileAccess::ReadWrite) {
    rights = GENERIC_READ | GENERIC_WRITE;
    flags = _O_RDWR;
  }
  return Adopt(UniqueHandle(CreateFileW(WideText(path).c_str(), rights, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr)),
               flags);
}

// CREATE_NEW fails on any name that is there, a link included.
OpenedFile CreateNewFile(const std::string& path) {
  return Adopt(UniqueHandle(CreateFileW(WideText(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)),
               _O_RDWR);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return Exists(attributes) && !IsFolder(attributes);
}

bool IsDirectory(const std::string& path) { return IsFolder(AttributesOf(path)); }

int RemoveFile(const std::string& path) { return RemoveNamed(path, false); }

int RemoveName(const std::string& path) { return RemoveNamed(path, true); }

int RenameFile(const std::string& from, const std::string& to) {
  return MoveFileExW(WideText(from).c_str(), WideText(to).c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                                                : ErrnoOfLastError();
}

int SyncFileToDisk(int fd) { return _commit(fd) == 0 ? 0 : errno; }

// A name created or renamed on NTFS is in its journal once the call returns.
int SyncFolderToDisk(const std::string&) { return 0; }

// Windows has no kernel file systems among its drives.
std::string CreateFailureText(const std::string&, int error) { return SystemErrorText(error); }

}  // namespace quenrift
