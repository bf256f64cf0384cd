/*
 * Translates Windows error codes into errno values through one fixed table, so that several codes
 * may share a value and the way back is not possible.
 */
#include "platform/system_error_win32.h"

#include <windows.h>

#include <cerrno>

namespace quenrift {

int ErrnoOfSystemError(unsigned long systemError) {
  switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    // Another process holds the file or a part of it.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    // Such as a card reader with no card in it.
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
      return ENXIO;
    default:
      return EIO;
  }
}

// Call this straight after the failure: a later Windows call may replace the thread's last error.
int ErrnoOfLastError() { return ErrnoOfSystemError(GetLastError()); }

}  // namespace quenrift
