/*
 * Checks the listing of block devices against a made-up system in a scratch folder, so the results
 * don't depend on the machine's own disks. Each test adds devices, labels and mounts to a
 * FakeSystem, then passes its sources() to ListBlockDevices and compares the entries. The last
 * test goes without the fake tree and points at paths that don't exist.
 */
#include "platform/block_devices.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// A made-up system: the block class in sys/, device nodes in dev/, label
// links in dev/disk/by-label and a mount table.
class FakeSystem {
 public:
  // The mount table starts out empty, so tests that mount nothing still have a file to read.
  FakeSystem() {
    fs::create_directories(scratch_ / "sys");
    fs::create_directories(scratch_ / "dev/disk/by-label");
    fs::create_directories(scratch_ / "dev/mapper");
    scratch_.WriteFile("mounts", {});
  }

  BlockDeviceSources sources() const {
    return {scratch_ / "sys", scratch_ / "dev", scratch_ / "dev/disk/by-label", scratch_ / "mounts"};
  }

  // sizeUnits is text, so that a test can also supply a size that is no number. The tests expect a
  // unit to be 512 bytes: "2048" stands for 1048576. The partition file is written only for
  // partitions; a whole disk has none.
  void AddDevice(const std::string& name, const std::string& sizeUnits, bool partition) {
    fs::create_directories(scratch_ / ("sys/" + name));
    const std::string size = sizeUnits + "\n";
    scratch_.WriteFile("sys/" + name + "/size", std::vector<uint8_t>(size.begin(), size.end()));
    if (partition) scratch_.WriteFile("sys/" + name + "/partition", {'1', '\n'});
    scratch_.WriteFile("dev/" + name, {});
  }

  // The target is relative to the link's own folder: from dev/disk/by-label, "../../sdb1" leads to
  // dev/sdb1.
  void AddLabel(const std::string& linkName, const std::string& device) {
    fs::create_symlink("../../" + device, scratch_ / ("dev/disk/by-label/" + linkName));
  }

  void SetMounts(const std::string& table) {
    scratch_.WriteFile("mounts", std::vector<uint8_t>(table.begin(), table.end()));
  }

  std::string Dev(const std::string& name) const { return scratch_ / ("dev/" + name); }
  const ScratchDir& scratch() const { return scratch_; }

 private:
  ScratchDir scratch_;
};

TEST(BlockDevices, ListsDisksAndPartitionsWithSizeLabelAndMountPoint) {
  FakeSystem system;
  system.AddDevice("sdb", "15728640", false);
  system.AddDevice("sdb1", "15726592", true);
  // Added after sdb and sdb1 yet expected first, so the test also pins the order of the list.
  system.AddDevice("sda", "1000215216", false);
  // The two sources escape a space differently, \x20 in a label link and \040 in a mount table,
  // and the entry must show a plain space for both.
  system.AddLabel("USB\\x20STICK", "sdb1");
  system.SetMounts("proc /proc proc rw 0 0\n" + system.Dev("sdb1") + " /media/usb\\040stick vfat rw 0 0\n" +
                   system.Dev("sdb1") + " /mnt/again vfat rw 0 0\n");

  const std::vector<BlockDevice> devices = ListBlockDevices(system.sources());
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].name, "sda");
  EXPECT_EQ(devices[0].sizeBytes, 1000215216LL * 512);
  EXPECT_FALSE(devices[0].isPartition);
  EXPECT_EQ(devices[0].label, "");
  EXPECT_EQ(devices[0].mountPoint, "");
  EXPECT_EQ(devices[1].name, "sdb");
  EXPECT_EQ(devices[2].name, "sdb1");
  EXPECT_EQ(devices[2].devicePath, system.Dev("sdb1"));
  EXPECT_TRUE(devices[2].isPartition);
  EXPECT_EQ(devices[2].sizeBytes, 15726592LL * 512);
  EXPECT_EQ(devices[2].label, "USB STICK");
  // The first mount of a device is the one shown.
  EXPECT_EQ(devices[2].mountPoint, "/media/usb stick");
}

TEST(BlockDevices, LeavesOutDevicesWithoutDataAndUnreadableSizes) {
  FakeSystem system;
  // A size of zero and a size that isn't a number must each drop the device without hiding the
  // valid one added after them.
  system.AddDevice("loop0", "0", false);
  system.AddDevice("sr0", "garbage", false);
  system.AddDevice("nvme0n1p2", "2048", true);
  const std::vector<BlockDevice> devices = ListBlockDevices(system.sources());
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "nvme0n1p2");
  EXPECT_EQ(devices[0].sizeBytes, 2048 * 512);
}

TEST(BlockDevices, FindsTheMountOfADeviceNamedThroughALink) {
  FakeSystem system;
  system.AddDevice("dm-0", "4096", false);
  // The device is listed as dm-0 while the table names dev/mapper/secret, so comparing the two
  // paths as text would miss the mount; the link has to be followed.
  fs::create_symlink("../dm-0", system.scratch() / "dev/mapper/secret");
  system.SetMounts(system.Dev("mapper/secret") + " /home ext4 rw 0 0\n");
  const std::vector<BlockDevice> devices = ListBlockDevices(system.sources());
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].mountPoint, "/home");
}

TEST(BlockDevices, AMissingSystemTreeGivesAnEmptyList) {
  ScratchDir scratch;
  // All four sources are missing at once, and the expected answer is an empty list, not an
  // exception.
  const BlockDeviceSources nowhere{scratch / "none", scratch / "none", scratch / "none", scratch / "none"};
  EXPECT_TRUE(ListBlockDevices(nowhere).empty());
}

}  // namespace
}  // namespace quenrift
