/*
 * Builds a make-believe sysfs and dev tree in a scratch folder, so block device discovery can run
 * without real devices. The Add methods create the folders, links and small text files for each
 * device, and sources() hands out the paths together with a lookup for loop devices. Links are
 * relative, so they resolve inside the scratch folder.
 */
#include "helpers/fake_block_tree.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

namespace quenrift {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Line(const std::string& text) {
  const std::string line = text + "\n";
  return {line.begin(), line.end()};
}

}  // namespace

FakeBlockTree::FakeBlockTree() {
  fs::create_directories(scratch_ / "sys/class/block");
  fs::create_directories(scratch_ / "sys/devices");
  fs::create_directories(scratch_ / "dev/mapper");
}

// The lookup captures a copy of the loop table, so loops added after this call are unknown to the
// sources already returned. The mount info path is set even if SetMountInfo has not created the
// file.
BlockDeviceSources FakeBlockTree::sources() const {
  BlockDeviceSources sources;
  sources.sysClassBlock = scratch_ / "sys/class/block";
  sources.devFolder = scratch_ / "dev";
  sources.mountInfo = scratch_ / "mountinfo";
  // The numbers a real loop device gives: those of the file behind it.
  sources.loopBacking = [backings = loopBackings_](const std::string& node) {
    const auto backing = backings.find(node);
    struct stat status {};
    // A node with no recorded backing and a backing file that cannot be read by stat both give an
    // empty result.
    if (backing == backings.end() || ::stat(backing->second.c_str(), &status) != 0) {
      return std::optional<std::pair<uint64_t, uint64_t>>();
    }
    return std::optional<std::pair<uint64_t, uint64_t>>({status.st_dev, status.st_ino});
  };
  return sources;
}

void FakeBlockTree::AddDevice(const std::string& folder, uint64_t device) {
  // The folder may be nested: "sda/sda1" yields the device name "sda1", while its sysfs folder
  // stays below that of the disk.
  const std::string name = fs::path(folder).filename().string();
  fs::create_directories(scratch_ / ("sys/devices/" + folder));
  // Major and minor number as text, such as "8:1" and a line end.
  scratch_.WriteFile("sys/devices/" + folder + "/dev",
                     Line(std::to_string(major(device)) + ":" + std::to_string(minor(device))));
  fs::create_symlink("../../devices/" + folder, scratch_ / ("sys/class/block/" + name));
  scratch_.WriteFile("dev/" + name, {});
}

void FakeBlockTree::AddDisk(const std::string& name, uint64_t device) { AddDevice(name, device); }

// Missing parent folders are created too, but the disk gets its own dev file and links only
// through AddDisk.
void FakeBlockTree::AddPartition(const std::string& disk, const std::string& name, uint64_t device) {
  AddDevice(disk + "/" + name, device);
  scratch_.WriteFile("sys/devices/" + disk + "/" + name + "/partition", Line("1"));
}

void FakeBlockTree::AddStacked(const std::string& name, uint64_t device, const std::vector<std::string>& slaves) {
  AddDevice(name, device);
  fs::create_directories(scratch_ / ("sys/devices/" + name + "/slaves"));
  for (const std::string& slave : slaves) {
    // Three steps up from the slaves folder lead to sys. The link target is not checked, so a
    // slave may be added before or after the device stacked on it.
    fs::create_symlink("../../../class/block/" + slave, scratch_ / ("sys/devices/" + name + "/slaves/" + slave));
  }
}

void FakeBlockTree::AddLoop(const std::string& name, uint64_t device, const std::string& backingFile) {
  AddDevice(name, device);
  loopBackings_[DevicePath(name)] = backingFile;
}

// No backing is recorded, so the loop lookup returns empty for this node.
void FakeBlockTree::AddSilentLoop(const std::string& name, uint64_t device) { AddDevice(name, device); }

}  // namespace quenrift

namespace quenrift {

void FakeBlockTree::AddMapperName(const std::string& mapperName, const std::string& device) {
  // The target is relative to dev/mapper, so "dm-0" leads to dev/dm-0.
  fs::create_symlink("../" + device, scratch_ / ("dev/mapper/" + mapperName));
}

void FakeBlockTree::SetMountInfo(const std::string& lines) {
  scratch_.WriteFile("mountinfo", std::vector<uint8_t>(lines.begin(), lines.end()));
}

}  // namespace quenrift
