#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/volume.h"

namespace quenrift {

// What the system knows about an opened medium besides its bytes.
struct VolumeIdentity {
  bool isBlockDevice = false;
  // st_rdev of a block device, st_dev of the file holding an image. On
  // Windows volume serial numbers stand for both (see raw_device_win32.h).
  uint64_t device = 0;
  uint64_t inode = 0;           // st_ino of the opened file or device node; the file index on Windows
  uint32_t logicalSectorSize = 0;  // BLKSSZGET (Windows: the drive geometry) for block devices; 0 when unknown
};

// What a path names when it cannot be read like a disk: reading a FIFO or a
// terminal may block forever, a character device such as /dev/zero never ends.
enum class NotADisk { None, Directory, Fifo, Socket, CharacterDevice, Other };

struct OpenedVolume {
  std::unique_ptr<Volume> volume;  // null when the open failed
  VolumeIdentity identity;
  int error = 0;                   // errno of the failed open
  NotADisk notADisk = NotADisk::None;  // set when the path was refused for its kind
};

// Opens an image file or a block device (on Windows a drive named \\.\E: or
// \\.\PhysicalDrive1) read-only. Never opens for writing,
// and refuses at once, before any read, whatever is neither a regular file nor
// a block device.
OpenedVolume OpenVolumeReadOnly(const std::string& path);

// Whether path names a block device (a disk or a partition).
bool IsBlockDevice(const std::string& path);

// The device a folder lives on (st_dev), or nothing when the folder cannot be examined.
bool DeviceOfPath(const std::string& path, uint64_t& device);

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace quenrift
