#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenrift {

// A disk or a partition the system knows, as the drive list shows it.
struct BlockDevice {
  std::string name;        // "sdb1"
  std::string devicePath;  // "/dev/sdb1"
  int64_t sizeBytes = 0;
  bool isPartition = false;
  std::string label;       // the file system's label; empty when unknown
  std::string mountPoint;  // where it is mounted first; empty when it is not
};

// Where the system describes its block devices. Tests point these at a
// made-up tree.
// The file behind a loop device, by the device and inode numbers of the file
// (st_dev, st_ino), read from its device node; nothing when the node cannot
// tell (it cannot be opened, or the device is no loop device).
using LoopBackingReader = std::function<std::optional<std::pair<uint64_t, uint64_t>>(const std::string& node)>;
std::optional<std::pair<uint64_t, uint64_t>> ReadLoopBacking(const std::string& node);

struct BlockDeviceSources {
  std::string sysClassBlock = "/sys/class/block";
  std::string devFolder = "/dev";
  std::string byLabelFolder = "/dev/disk/by-label";
  std::string mountTable = "/proc/self/mounts";
  std::string mountInfo = "/proc/self/mountinfo";
  LoopBackingReader loopBacking = ReadLoopBacking;
};

// Every block device that holds data (size above 0), sorted by name. An empty
// list when the system tells nothing.
std::vector<BlockDevice> ListBlockDevices(const BlockDeviceSources& sources = {});

}  // namespace quenrift
