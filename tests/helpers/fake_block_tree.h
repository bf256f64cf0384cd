#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "platform/block_devices.h"

namespace quenrift {

// A made-up /sys/class/block: each device a folder under devices/ (a
// partition inside its disk's folder) with its dev file, linked from
// class/block/ as the kernel does, and device nodes named in dev/.
class FakeBlockTree {
 public:
  FakeBlockTree();

  BlockDeviceSources sources() const;

  void AddDisk(const std::string& name, uint64_t device);
  void AddPartition(const std::string& disk, const std::string& name, uint64_t device);
  // A device built from others (device-mapper, RAID).
  void AddStacked(const std::string& name, uint64_t device, const std::vector<std::string>& slaves);
  // A loop device backed by a file; its node tells the file's numbers.
  void AddLoop(const std::string& name, uint64_t device, const std::string& backingFile);
  // A loop device whose node cannot be asked (no right to open it).
  void AddSilentLoop(const std::string& name, uint64_t device);

  // A name under dev/mapper/ linking to a device, as udev makes them.
  void AddMapperName(const std::string& mapperName, const std::string& device);
  // The lines of the mount table (mountinfo format).
  void SetMountInfo(const std::string& lines);

  std::string DevicePath(const std::string& name) const { return scratch_ / ("dev/" + name); }

 private:
  void AddDevice(const std::string& folder, uint64_t device);

  ScratchDir scratch_;
  std::map<std::string, std::string> loopBackings_;  // device node -> backing file
};

}  // namespace quenrift
