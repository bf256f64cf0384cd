#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quenrift {

// A drive opened by its device name rather than as a file: a volume
// (\\.\E:) or a whole disk (\\.\PhysicalDrive1). Slashes may lean either way.
struct RawDevice {
  bool wholeDisk = false;
  char driveLetter = 0;     // of a volume, upper case
  uint32_t diskNumber = 0;  // of a whole disk
};

std::optional<RawDevice> ParseRawDevicePath(const std::string& path);

// Disks, and volumes without a file system, are numbered apart from the
// volumes whose numbers are their serial numbers (32 bits), so none meet.
inline constexpr uint64_t kWholeDiskNumbers = uint64_t{1} << 40;
inline constexpr uint64_t kUnformattedVolumeNumbers = uint64_t{2} << 40;

// The number that stands for the device among the program's device numbers:
// the volume's serial number, kWholeDiskNumbers + the disk's number, or for a
// volume whose file system is gone (it has no serial number, and no folder
// can lie on it) kUnformattedVolumeNumbers + its letter.
uint64_t DeviceNumberOf(const RawDevice& device);

// The serial number of the volume that holds path (an existing file or
// folder, or a drive's root).
std::optional<uint64_t> VolumeSerialOfPath(const std::string& path);

}  // namespace quenrift
