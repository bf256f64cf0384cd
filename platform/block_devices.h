#pragma once

#include <cstdint>
#include <string>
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
struct BlockDeviceSources {
  std::string sysClassBlock = "/sys/class/block";
  std::string devFolder = "/dev";
  std::string byLabelFolder = "/dev/disk/by-label";
  std::string mountTable = "/proc/self/mounts";
  std::string mountInfo = "/proc/self/mountinfo";
};

// Every block device that holds data (size above 0), sorted by name. An empty
// list when the system tells nothing.
std::vector<BlockDevice> ListBlockDevices(const BlockDeviceSources& sources = {});

}  // namespace quenrift
