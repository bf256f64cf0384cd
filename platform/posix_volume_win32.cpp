/*
 * Opens drives and image files read-only through the Windows API and gives both the same volume
 * interface. A path in device form becomes a DeviceVolume, which reads whole sectors into its own
 * aligned buffer and copies out the bytes asked for; other paths become a FileVolume, which reads
 * straight into the caller's memory. Both go through ReadAtOffset, and both return a short count
 * at the end of the medium. Failures to open are reported as errno values.
 */
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/posix_volume.h"
#include "platform/raw_device_win32.h"
#include "platform/system_error_win32.h"
#include "platform/unique_handle_win32.h"
#include "platform/wide_text_win32.h"

namespace quenrift {
namespace {

// A drive opened by its device name is read unbuffered, which takes whole
// sectors into sector-aligned memory; reads go through a bounce buffer of
// this many bytes at most.
constexpr int64_t kLargestDeviceRead = 1 << 20;
// One ReadFile moves at most this much; larger counts are split.
constexpr int64_t kLargestFileRead = 1 << 30;

// One positioned read: the offset travels with the call, so no file
// position is shared between readers. 0 bytes at the end of the medium.
bool ReadAtOffset(HANDLE handle, void* destination, DWORD count, int64_t offset, DWORD& got) {
  OVERLAPPED at{};
  // The 64-bit offset travels in two halves: 0x100000200 becomes Offset 0x200 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  got = 0;
  if (ReadFile(handle, destination, count, &got, &at)) return true;
  // Reading at or past the end fails with this code; it counts as success with got still 0, which
  // ends the callers' loops.
  return GetLastError() == ERROR_HANDLE_EOF;
}

class FileVolume final : public Volume {
 public:
  explicit FileVolume(UniqueHandle handle) : handle_(std::move(handle)) {}

  int64_t ReadAt(void* destination, int64_t count, int64_t offset) override {
    if (offset < 0 || count < 0) return -1;
    auto* out = static_cast<char*>(destination);
    int64_t done = 0;
    while (done < count) {
      DWORD got = 0;
      // ReadFile takes a 32-bit count, so a read of 3 GiB goes out as three calls of 1 GiB.
      const auto chunk = static_cast<DWORD>(std::min<int64_t>(count - done, kLargestFileRead));
      if (!ReadAtOffset(handle_.get(), out + done, chunk, offset + done, got)) return -1;
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  int64_t Length() override {
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_.get(), &size) ? size.QuadPart : -1;
  }

 private:
  UniqueHandle handle_;
};

// Reads a drive opened without buffering, where offset, length and memory address must all be
// multiples of the sector size.
class DeviceVolume final : public Volume {
 public:
  // The extra sector leaves room for a full-sized read after Aligned() has skipped up to one
  // sector less a byte.
  DeviceVolume(UniqueHandle handle, uint32_t sectorSize)
      : handle_(std::move(handle)), sectorSize_(sectorSize), bounce_(kLargestDeviceRead + sectorSize) {}

  int64_t ReadAt(void* destination, int64_t count, int64_t offset) override {
    const int64_t length = Length();
    if (offset < 0 || count < 0 || length < 0) return -1;
    // Cut at the end of the device. An offset beyond it makes end equal to offset, so the loop is
    // skipped and 0 is returned.
    const int64_t end = std::min(offset + count, std::max(length, offset));
    auto* out = static_cast<char*>(destination);
    int64_t at = offset;
    while (at < end) {
      // With 512-byte sectors, 1000 bytes at offset 700 need the sectors from 512 to 2048: 1536
      // bytes are read, and 1000 are copied from 188 bytes into the buffer.
      const int64_t first = at - at % sectorSize_;
      const int64_t last = std::min(RoundUp(end), first + kLargestDeviceRead);
      DWORD got = 0;
      if (!ReadAtOffset(handle_.get(), Aligned(), static_cast<DWORD>(last - first), first, got)) return -1;
      // Leaves out the bytes before at and those after end. Zero or less means the device
      // delivered nothing at or beyond at, so the loop stops with what it has.
      const int64_t useful = std::min<int64_t>(first + got, end) - at;
      if (useful <= 0) break;
      std::memcpy(out + (at - offset), Aligned() + (at - first), static_cast<size_t>(useful));
      at += useful;
    }
    return at - offset;
  }

  int64_t Length() override {
    GET_LENGTH_INFORMATION information{};
    DWORD returned = 0;
    if (!DeviceIoControl(handle_.get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &information, sizeof information,
                         &returned, nullptr)) {
      return -1;
    }
    return information.Length.QuadPart;
  }

 private:
  // The next sector boundary at or above offset: 1700 gives 2048 with 512-byte sectors, and 2048
  // stays 2048.
  int64_t RoundUp(int64_t offset) const { return (offset + sectorSize_ - 1) / sectorSize_ * sectorSize_; }
  // The first sector-aligned address in bounce_. At 16 bytes past a boundary it skips 496 of 512;
  // the outer remainder turns a skip of a whole sector into 0.
  uint8_t* Aligned() {
    const auto address = reinterpret_cast<uintptr_t>(bounce_.data());
    return bounce_.data() + (sectorSize_ - address % sectorSize_) % sectorSize_;
  }

  UniqueHandle handle_;
  uint32_t sectorSize_;
  // Overwritten by every device read, so reads on one object must not overlap.
  std::vector<uint8_t> bounce_;
};

// 0 when the drive does not tell its geometry; OpenDevice then gives up, as it could not align its
// reads.
uint32_t SectorSizeOf(HANDLE device) {
  DISK_GEOMETRY geometry{};
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &returned,
                       nullptr) ||
      geometry.BytesPerSector == 0) {
    return 0;
  }
  return geometry.BytesPerSector;
}

// Others may go on reading and writing the drive or the image meanwhile; this
// program never writes it.
UniqueHandle OpenForReading(const std::string& path, DWORD flags) {
  return UniqueHandle(CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, flags, nullptr));
}

OpenedVolume OpenDevice(const std::string& path, const RawDevice& device) {
  OpenedVolume result;
  UniqueHandle handle = OpenForReading(path, FILE_FLAG_NO_BUFFERING);
  if (!handle) {
    result.error = ErrnoOfLastError();
    return result;
  }
  const uint32_t sectorSize = SectorSizeOf(handle.get());
  if (sectorSize == 0) {
    result.error = ErrnoOfLastError();
    return result;
  }
  result.identity.isBlockDevice = true;
  // The inode stays 0 for a drive; the device number alone identifies it.
  result.identity.device = DeviceNumberOf(device);
  result.identity.logicalSectorSize = sectorSize;
  result.volume = std::make_unique<DeviceVolume>(std::move(handle), sectorSize);
  return result;
}

NotADisk KindOf(DWORD fileType) {
  switch (fileType) {
    case FILE_TYPE_DISK: return NotADisk::None;
    case FILE_TYPE_PIPE: return NotADisk::Fifo;
    case FILE_TYPE_CHAR: return NotADisk::CharacterDevice;
    default: return NotADisk::Other;
  }
}

OpenedVolume OpenImageFile(const std::string& path) {
  OpenedVolume result;
  // Asked before opening, because CreateFileW without backup semantics refuses a folder with a
  // plain access error, which would hide the reason.
  const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.notADisk = NotADisk::Directory;
    return result;
  }
  UniqueHandle handle = OpenForReading(path, FILE_ATTRIBUTE_NORMAL);
  if (!handle) {
    result.error = ErrnoOfLastError();
    return result;
  }
  result.notADisk = KindOf(GetFileType(handle.get()));
  if (result.notADisk != NotADisk::None) return result;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.get(), &information)) {
    result.error = ErrnoOfLastError();
    return result;
  }
  result.identity.device = information.dwVolumeSerialNumber;
  // The file index comes in two 32-bit halves; joined, they take the place of an inode number.
  result.identity.inode = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  result.volume = std::make_unique<FileVolume>(std::move(handle));
  return result;
}

}  // namespace

OpenedVolume OpenVolumeReadOnly(const std::string& path) {
  if (const std::optional<RawDevice> device = ParseRawDevicePath(path)) return OpenDevice(path, *device);
  return OpenImageFile(path);
}

// Decided from the spelling of the path alone; the drive need not exist.
bool IsBlockDevice(const std::string& path) { return ParseRawDevicePath(path).has_value(); }

bool DeviceOfPath(const std::string& path, uint64_t& device) {
  const std::optional<uint64_t> serial = VolumeSerialOfPath(path);
  if (serial) device = *serial;
  return serial.has_value();
}

std::string SystemErrorText(int error) { return std::strerror(error); }

}  // namespace quenrift
