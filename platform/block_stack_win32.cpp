#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "platform/block_stack.h"
#include "platform/raw_device_win32.h"
#include "platform/unique_handle_win32.h"

namespace quenrift {
namespace {

// The letters of the mounted volumes with this serial number.
std::vector<char> DriveLettersOf(uint64_t serial) {
  std::vector<char> letters;
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) continue;
    if (VolumeSerialOfPath(std::string(1, letter) + ":\\") == serial) letters.push_back(letter);
  }
  return letters;
}

// Whether the volume at letter has any of its extents on disk diskNumber.
bool VolumeLiesOnDisk(char letter, uint32_t diskNumber) {
  const std::wstring device = std::wstring(L"\\\\.\\") + static_cast<wchar_t>(letter) + L":";
  const UniqueHandle volume(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
  // Room for a volume spread over a few disks.
  constexpr DWORD kExtents = 16;
  std::vector<uint8_t> buffer(sizeof(VOLUME_DISK_EXTENTS) + kExtents * sizeof(DISK_EXTENT));
  DWORD returned = 0;
  if (!volume || !DeviceIoControl(volume.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                                  static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
    return false;
  }
  const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
  for (DWORD i = 0; i < extents->NumberOfDiskExtents && i <= kExtents; ++i) {
    if (extents->Extents[i].DiskNumber == diskNumber) return true;
  }
  return false;
}

bool IsWholeDisk(uint64_t device) { return device >= kWholeDiskNumbers && device < kUnformattedVolumeNumbers; }

}  // namespace

// Windows names volumes by letter and disks by number; nothing is read ahead.
BlockStack::BlockStack(const BlockDeviceSources&) {}

// A volume and a disk share sectors when the volume has an extent on the disk.
bool BlockStack::ShareSectors(uint64_t first, uint64_t second) const {
  if (first == second) return true;
  if (IsWholeDisk(second)) std::swap(first, second);
  if (!IsWholeDisk(first) || second >= kWholeDiskNumbers) return false;
  const auto diskNumber = static_cast<uint32_t>(first - kWholeDiskNumbers);
  for (const char letter : DriveLettersOf(second)) {
    if (VolumeLiesOnDisk(letter, diskNumber)) return true;
  }
  return false;
}

// Images mounted as virtual disks are not traced back to their files.
std::optional<std::pair<uint64_t, uint64_t>> ReadLoopBacking(const std::string&) { return std::nullopt; }

BlockStack::LoopFinding BlockStack::LoopUnder(uint64_t, uint64_t, uint64_t) const { return {}; }

// A file's volume serial number names the volume itself.
uint64_t BlockStack::DeviceUnder(uint64_t fileSystem) const { return fileSystem; }

std::optional<std::string> BlockStack::PathOf(uint64_t device) const {
  if (IsWholeDisk(device)) return "\\\\.\\PhysicalDrive" + std::to_string(device - kWholeDiskNumbers);
  if (device >= kUnformattedVolumeNumbers) {
    return "\\\\.\\" + std::string(1, static_cast<char>(device - kUnformattedVolumeNumbers)) + ":";
  }
  const std::vector<char> letters = DriveLettersOf(device);
  if (letters.empty()) return std::nullopt;
  return std::string(1, letters.front()) + ":";
}

}  // namespace quenrift
