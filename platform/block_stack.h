#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/block_devices.h"

namespace quenrift {

// How the system's block devices lie on one another: partitions on their
// disk, device-mapper and RAID devices on the devices they are built from
// (their "slaves"), loop devices on the files that back them. Devices are
// named by their number (st_rdev, or st_dev of a file on them).
class BlockStack {
 public:
  explicit BlockStack(const BlockDeviceSources& sources = {});

  // Whether writing through one device may change sectors of the other: the
  // same device, one a partition of the other, or devices built from such
  // devices. Devices built on one disk count as sharing it even where their
  // extents do not meet, for a pool may hand freed extents of one to another.
  bool ShareSectors(uint64_t first, uint64_t second) const;

  // Whether a loop device that device is (or lies on: its disk, the devices
  // it is built from) is backed by the file with this st_dev and st_ino,
  // asked of the loop device itself by those numbers. Unknown when a loop
  // device among them cannot tell (no device node here, or it cannot be
  // opened): the file behind it may be any.
  enum class Backing { No, Yes, Unknown };
  struct LoopFinding {
    Backing backing = Backing::No;
    uint64_t loop = 0;  // the loop device that is backed by the file or cannot tell
  };
  LoopFinding LoopUnder(uint64_t device, uint64_t fileDevice, uint64_t inode) const;

  // The block device under a file system, from the st_dev of a file on it:
  // the same number, except for file systems that number themselves apart
  // from their device (btrfs), whose mount names the device.
  uint64_t DeviceUnder(uint64_t fileSystem) const;

  // "/dev/sdb1" for a device the system shows, otherwise nothing.
  std::optional<std::string> PathOf(uint64_t device) const;

 private:
  struct Node {
    std::string parent;               // the disk of a partition
    std::vector<std::string> slaves;  // what a stacked device is built from
  };

  // The devices at the bottom of the stack under name: those built from nothing else.
  std::vector<std::string> Foundations(const std::string& name) const;
  bool Overlap(const std::string& first, const std::string& second) const;
  void ReadMounts(const std::string& mountInfo);
  // The node of a device in the dev folder: by its name, or found by its number where nothing names it.
  std::optional<std::string> NodeOf(uint64_t device) const;

  std::string devFolder_;
  LoopBackingReader loopBacking_;
  std::map<uint64_t, std::string> names_;
  std::map<std::string, Node> nodes_;
  std::map<uint64_t, uint64_t> mountedDevices_;  // file system number -> block device number
};

}  // namespace quenrift
