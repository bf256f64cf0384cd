/*
 * Builds the drive list by joining three sources on the bare device name, such as "sdb1".
 * ListBlockDevices first turns the by-label links and the mount table into maps, then walks the
 * block device folder and looks each name up in both. A source that cannot be read leaves its map
 * or the list empty instead of failing the call.
 */
#include "platform/block_devices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/mount_source.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// The size file counts 512-byte units whatever the device's sector size.
constexpr int64_t kSysfsUnitBytes = 512;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// udev writes "\x20" for a space in the names of its by-label links.
std::string DecodeHexEscapes(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // All four characters must be present and valid, otherwise the backslash is copied as it
    // stands. "A\x20B" gives 2 * 16 + 0 = 32, a space, and i skips the three characters after the
    // backslash.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 &&
        HexValue(text[i + 3]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

int64_t ReadSizeBytes(const fs::path& deviceFolder) {
  std::ifstream in(deviceFolder / "size");
  int64_t units = 0;
  // A missing or unreadable size file ends as 0 too, which makes ListBlockDevices leave the device
  // out.
  if (!(in >> units) || units < 0) return 0;
  return units * kSysfsUnitBytes;
}

// Device name -> label, from links such as by-label/USBSTICK -> ../../sdb1.
std::map<std::string, std::string> ReadLabels(const std::string& byLabelFolder) {
  std::map<std::string, std::string> labels;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(byLabelFolder, error)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(entry.path(), linkError);
    if (linkError) continue;
    // Only the last part of the link's target is the key, so "../../sdb1" is stored under "sdb1".
    // emplace keeps the first label when two links lead to one device.
    labels.emplace(target.filename().string(), DecodeHexEscapes(entry.path().filename().string()));
  }
  return labels;
}

// Device name -> first mount point.
std::map<std::string, std::string> ReadMountPoints(const std::string& mountTable, const std::string& devFolder) {
  std::map<std::string, std::string> mountPoints;
  std::ifstream in(mountTable);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string source;
    std::string target;
    if (!(fields >> source >> target)) continue;
    const std::string name = DeviceNameOfMountSource(DecodeMountEscapes(source), devFolder);
    // emplace ignores later lines for the same device, which is what keeps the first mount point.
    if (!name.empty()) mountPoints.emplace(name, DecodeMountEscapes(target));
  }
  return mountPoints;
}

}  // namespace

std::vector<BlockDevice> ListBlockDevices(const BlockDeviceSources& sources) {
  const std::map<std::string, std::string> labels = ReadLabels(sources.byLabelFolder);
  const std::map<std::string, std::string> mountPoints = ReadMountPoints(sources.mountTable, sources.devFolder);
  std::vector<BlockDevice> devices;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sources.sysClassBlock, error)) {
    BlockDevice device;
    device.name = entry.path().filename().string();
    device.sizeBytes = ReadSizeBytes(entry.path());
    if (device.sizeBytes <= 0) continue;
    device.devicePath = sources.devFolder + "/" + device.name;
    std::error_code partitionError;
    device.isPartition = fs::exists(entry.path() / "partition", partitionError);
    if (const auto label = labels.find(device.name); label != labels.end()) device.label = label->second;
    if (const auto mount = mountPoints.find(device.name); mount != mountPoints.end()) {
      device.mountPoint = mount->second;
    }
    devices.push_back(std::move(device));
  }
  // Directory iteration has no defined order, so the promised order by name is made here.
  std::sort(devices.begin(), devices.end(), [](const BlockDevice& a, const BlockDevice& b) { return a.name < b.name; });
  return devices;
}

}  // namespace quenrift
