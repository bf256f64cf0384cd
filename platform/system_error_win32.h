#pragma once

namespace quenrift {

// The layers above speak of failures in errno values on every system; this is
// the errno value nearest to a Windows error code (GetLastError). Codes with
// no near value become EIO.
int ErrnoOfSystemError(unsigned long systemError);

// ErrnoOfSystemError(GetLastError()).
int ErrnoOfLastError();

}  // namespace quenrift
