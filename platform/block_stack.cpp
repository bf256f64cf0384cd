/*
 * Answers questions about how block devices rest on one another from tables read once in the
 * constructor. names_ leads from a device number to a name, nodes_ from a name to its parent disk
 * and slaves, and mountedDevices_ from a file system's own number to its block device. Queries
 * come in as numbers, go through names_ to nodes_, and descend with Foundations to the devices at
 * the bottom. Later changes to devices or mounts are not seen by the tables, while loop devices
 * are asked afresh on each LoopUnder call.
 */
#include "platform/block_stack.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <set>
#include <sstream>

#include "platform/mount_source.h"
#include "platform/unique_fd.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// A device number written "8:17", as the dev files and the mount table write it.
std::optional<uint64_t> ReadMajorMinor(std::istream& in) {
  unsigned major = 0;
  unsigned minor = 0;
  char colon = 0;
  // The stream is left right after the minor number, so ReadMounts can go on with the fields that
  // follow.
  if (!(in >> major >> colon >> minor) || colon != ':') return std::nullopt;
  return makedev(major, minor);
}

std::optional<uint64_t> ReadDeviceNumber(const fs::path& deviceFolder) {
  std::ifstream in(deviceFolder / "dev");
  return ReadMajorMinor(in);
}

// A partition's folder sits inside its disk's folder.
std::string ParentDisk(const fs::path& entry) {
  std::error_code error;
  if (!fs::exists(entry / "partition", error)) return "";
  // The entry may be a symbolic link, so it is resolved first: only the real path has the disk's
  // folder as its parent. The parent must hold a dev file itself to count as a device.
  const fs::path real = fs::canonical(entry, error);
  if (error || !fs::exists(real.parent_path() / "dev", error)) return "";
  return real.parent_path().filename().string();
}

std::vector<std::string> Slaves(const fs::path& entry) {
  std::vector<std::string> slaves;
  std::error_code error;
  for (const auto& slave : fs::directory_iterator(entry / "slaves", error)) {
    slaves.push_back(slave.path().filename().string());
  }
  return slaves;
}

// A loop device's numbers as the kernel gives them (its old 32-bit layout of
// major and minor), as this system's device numbers.
uint64_t DeviceNumberOfLoopField(uint64_t field) {
  // The low 8 bits of the minor sit below the 12 bits of the major, and its remaining bits above
  // them. For 0x100801 the major is 8, and the minor is 0x01 | 0x100 = 257.
  const auto major = static_cast<unsigned>((field & 0xfff00) >> 8);
  const auto minor = static_cast<unsigned>((field & 0xff) | ((field >> 12) & 0xfff00));
  return makedev(major, minor);
}

}  // namespace

std::optional<std::pair<uint64_t, uint64_t>> ReadLoopBacking(const std::string& node) {
  // Read-only: asking a loop device its status changes nothing.
  const UniqueFd device(::open(node.c_str(), O_RDONLY | O_CLOEXEC));
  if (!device) return std::nullopt;
  loop_info64 status{};
  if (::ioctl(device.get(), LOOP_GET_STATUS64, &status) != 0) return std::nullopt;
  return std::pair<uint64_t, uint64_t>{DeviceNumberOfLoopField(status.lo_device), status.lo_inode};
}

BlockStack::BlockStack(const BlockDeviceSources& sources)
    : devFolder_(sources.devFolder), loopBacking_(sources.loopBacking) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sources.sysClassBlock, error)) {
    const std::string name = entry.path().filename().string();
    // A device without a readable number still gets its node, so it can be reached as a slave or
    // parent by name.
    if (const std::optional<uint64_t> number = ReadDeviceNumber(entry.path())) names_[*number] = name;
    nodes_[name] = {ParentDisk(entry.path()), Slaves(entry.path())};
  }
  // This must come last, for ReadMounts looks devices up in both names_ and nodes_.
  ReadMounts(sources.mountInfo);
}

// A mountinfo line: "36 35 0:41 / /home rw,relatime shared:1 - btrfs /dev/sda2 rw".
void BlockStack::ReadMounts(const std::string& mountInfo) {
  std::ifstream in(mountInfo);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string mountId;
    std::string parentId;
    if (!(fields >> mountId >> parentId)) continue;
    const std::optional<uint64_t> fileSystem = ReadMajorMinor(fields);
    // A number that is already a block device needs no mapping, and the first mount that gives a
    // mapping for a file system is kept.
    if (!fileSystem || names_.contains(*fileSystem) || mountedDevices_.contains(*fileSystem)) continue;
    std::string field;
    // The number of optional fields before the dash varies, so they are skipped up to it. On a
    // line without a dash the stream runs out and the next read fails, which drops the line.
    while (fields >> field && field != "-") {
    }
    std::string type;
    std::string source;
    if (!(fields >> type >> source)) continue;
    const auto node = nodes_.find(DeviceNameOfMountSource(DecodeMountEscapes(source), devFolder_));
    if (node == nodes_.end()) continue;
    for (const auto& [number, name] : names_) {
      if (name == node->first) mountedDevices_[*fileSystem] = number;
    }
  }
}

std::vector<std::string> BlockStack::Foundations(const std::string& name) const {
  std::vector<std::string> foundations;
  std::set<std::string> seen;
  std::vector<std::string> pending{name};
  while (!pending.empty()) {
    const std::string current = pending.back();
    pending.pop_back();
    // Two stacked devices can share a slave; each name is expanded once, which also ends the walk
    // if names ever form a circle.
    if (!seen.insert(current).second) continue;
    const auto node = nodes_.find(current);
    // A name without a node counts as its own foundation, so the result is never empty.
    if (node == nodes_.end() || node->second.slaves.empty()) {
      foundations.push_back(current);
      continue;
    }
    pending.insert(pending.end(), node->second.slaves.begin(), node->second.slaves.end());
  }
  return foundations;
}

bool BlockStack::Overlap(const std::string& first, const std::string& second) const {
  const auto parentOf = [&](const std::string& name) {
    const auto node = nodes_.find(name);
    return node == nodes_.end() ? std::string() : node->second.parent;
  };
  // Two partitions of one disk do not overlap: sdb1 and sdb2 both have the parent sdb, but neither
  // is the other's parent. sdb and sdb1 do.
  return first == second || parentOf(first) == second || parentOf(second) == first;
}

bool BlockStack::ShareSectors(uint64_t first, uint64_t second) const {
  if (first == second) return true;
  const auto firstName = names_.find(first);
  const auto secondName = names_.find(second);
  // Unequal numbers cannot be compared without names, and the answer is then false.
  if (firstName == names_.end() || secondName == names_.end()) return false;
  for (const std::string& a : Foundations(firstName->second)) {
    for (const std::string& b : Foundations(secondName->second)) {
      if (Overlap(a, b)) return true;
    }
  }
  return false;
}

std::optional<std::string> BlockStack::NodeOf(uint64_t device) const {
  if (const auto name = names_.find(device); name != names_.end()) return devFolder_ + "/" + name->second;
  // Without the system's device tables (a chroot without /sys) the node is
  // found by its number among the nodes of the dev folder.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(devFolder_, error)) {
    struct stat status {};
    // stat follows links, so the path returned may be a link to the node. Only the top level of
    // the dev folder is searched.
    if (::stat(entry.path().c_str(), &status) == 0 && S_ISBLK(status.st_mode) && status.st_rdev == device) {
      return entry.path().string();
    }
  }
  return std::nullopt;
}

BlockStack::LoopFinding BlockStack::LoopUnder(uint64_t device, uint64_t fileDevice, uint64_t inode) const {
  // The device and what it lies on, as far as the system's tables tell; a
  // device they do not name is asked alone.
  std::vector<uint64_t> candidates{device};
  if (const auto name = names_.find(device); name != names_.end()) {
    for (const std::string& foundation : Foundations(name->second)) {
      const auto node = nodes_.find(foundation);
      for (const auto& [number, known] : names_) {
        // The foundation's disk is added as well, so that a partition on a loop device leads to
        // the loop device itself.
        if (known == foundation || (node != nodes_.end() && known == node->second.parent)) candidates.push_back(number);
      }
    }
  }
  LoopFinding finding;
  for (const uint64_t candidate : candidates) {
    if (major(candidate) != LOOP_MAJOR) continue;
    const std::optional<std::string> node = NodeOf(candidate);
    const std::optional<std::pair<uint64_t, uint64_t>> backing = node ? loopBacking_(*node) : std::nullopt;
    if (!backing) {
      // The search goes on after an unknown answer, because a later candidate may still match the
      // file, and a match outweighs it.
      finding = {Backing::Unknown, candidate};
    } else if (*backing == std::pair<uint64_t, uint64_t>{fileDevice, inode}) {
      return {Backing::Yes, candidate};
    }
  }
  return finding;
}

uint64_t BlockStack::DeviceUnder(uint64_t fileSystem) const {
  const auto mounted = mountedDevices_.find(fileSystem);
  return mounted == mountedDevices_.end() ? fileSystem : mounted->second;
}

std::optional<std::string> BlockStack::PathOf(uint64_t device) const { return NodeOf(device); }

}  // namespace quenrift
