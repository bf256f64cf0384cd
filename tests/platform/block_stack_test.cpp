/*
 * Checks how BlockStack works out from the system's device tables which devices share sectors,
 * which loop device lies under a device, which node names a device and which device a file system
 * is on. The Stack fixture builds one fake device tree, and its tests add whatever else they need
 * before they construct a BlockStack from tree_.sources(). The tests without the fixture fill in
 * BlockDeviceSources by hand, so that tables or nodes can be absent. Device numbers are the keys
 * throughout: the same constants go into the tree and come back in the expectations.
 */
#include "platform/block_stack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "helpers/fake_block_tree.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

const uint64_t kSda = makedev(8, 0);
const uint64_t kSda1 = makedev(8, 1);
const uint64_t kSda2 = makedev(8, 2);
const uint64_t kSdb = makedev(8, 16);
const uint64_t kCrypt = makedev(253, 0);    // on sda2
const uint64_t kVolume = makedev(253, 1);   // on the crypt device
const uint64_t kMirror = makedev(9, 0);     // on sda1 and sdb
const uint64_t kLoop = makedev(7, 0);
const uint64_t kLoopPart = makedev(259, 0);  // a partition of the loop device
// Never added to the tree, so the tables have no entry for it.
const uint64_t kUnknown = makedev(42, 42);
// Not part of the fixture's tree; the loop test adds it itself.
const uint64_t kSilentLoop = makedev(7, 1);

// Two disks, one with two partitions; an encrypted device with a volume on
// it, a mirror over a partition and a disk, and a loop device with a partition.
class Stack : public testing::Test {
 protected:
  Stack() {
    image_.WriteFile("backing.img", std::vector<uint8_t>(4096, 0));
    tree_.AddDisk("sda", kSda);
    tree_.AddPartition("sda", "sda1", kSda1);
    tree_.AddPartition("sda", "sda2", kSda2);
    tree_.AddDisk("sdb", kSdb);
    tree_.AddStacked("dm-0", kCrypt, {"sda2"});
    tree_.AddStacked("dm-1", kVolume, {"dm-0"});
    tree_.AddStacked("md0", kMirror, {"sda1", "sdb"});
    tree_.AddLoop("loop0", kLoop, image_ / "backing.img");
    tree_.AddPartition("loop0", "loop0p1", kLoopPart);
  }

  // Constructed before tree_ and destroyed after it, so the directory object behind the loop
  // device's backing path outlives the tree that names it.
  ScratchDir image_;
  FakeBlockTree tree_;
};

// The expected answer holds for the pair in either order, as each row is asked both ways round.
struct ShareCase {
  const char* name;
  uint64_t first;
  uint64_t second;
  bool shared;
};

// What counts is overlap, not a common disk: sda1 and sda2 both lie on sda yet share nothing,
// while sda and kVolume do share, by way of dm-1, dm-0, sda2 and sda.
TEST_F(Stack, DevicesShareSectorsThroughPartitionsAndStacking) {
  const BlockStack stack(tree_.sources());
  const ShareCase cases[] = {
      {"the same device", kSda1, kSda1, true},
      {"a partition of the disk", kSda, kSda1, true},
      {"the disk of the partition", kSda2, kSda, true},
      {"two partitions of one disk", kSda1, kSda2, false},
      {"a device built on the partition", kSda2, kCrypt, true},
      {"a device built on one built on it", kSda2, kVolume, true},
      {"a device built on a partition of the disk", kSda, kVolume, true},
      {"a device built on another partition", kSda1, kVolume, false},
      {"the partition a device is built on", kVolume, kSda2, true},
      {"a mirror over a partition and another disk", kSdb, kMirror, true},
      {"a mirror and a device on another partition", kMirror, kCrypt, false},
      {"a partition of a loop device", kLoop, kLoopPart, true},
      {"a loop device and a disk", kLoop, kSda, false},
      {"a device the system does not show", kUnknown, kSda, false},
  };
  for (const ShareCase& c : cases) {
    EXPECT_EQ(stack.ShareSectors(c.first, c.second), c.shared) << c.name;
    EXPECT_EQ(stack.ShareSectors(c.second, c.first), c.shared) << c.name << ", asked the other way round";
  }
}

// The expected loop depends on the answer: Yes names the loop device even when its partition was
// asked about (kLoopPart gives kLoop), No gives 0, and Unknown names the loop device that could
// not be asked.
struct LoopCase {
  const char* name;
  uint64_t device;
  bool otherFile;
  BlockStack::Backing backing;
  uint64_t loop;
};

// The loop device is asked for the numbers of the file behind it; a device
// that lies on it (its partition) is found through it.
TEST_F(Stack, LoopDeviceIsFoundByTheNumbersOfTheFileBehindIt) {
  tree_.AddSilentLoop("loop1", kSilentLoop);
  const BlockStack stack(tree_.sources());
  struct stat backing {};
  ASSERT_EQ(::stat((image_ / "backing.img").c_str(), &backing), 0);
  using enum BlockStack::Backing;
  const LoopCase cases[] = {
      {"the loop device", kLoop, false, Yes, kLoop},
      {"a partition of it", kLoopPart, false, Yes, kLoop},
      {"the loop device, asked of another file", kLoop, true, No, 0},
      {"a disk", kSda1, false, No, 0},
      {"a loop device that cannot be asked", kSilentLoop, false, Unknown, kSilentLoop},
  };
  for (const LoopCase& c : cases) {
    // A file is known by its device and inode numbers together, so the next inode number on the
    // same device passes for another file without one being made.
    const uint64_t inode = backing.st_ino + (c.otherFile ? 1 : 0);
    const BlockStack::LoopFinding found = stack.LoopUnder(c.device, backing.st_dev, inode);
    EXPECT_EQ(found.backing, c.backing) << c.name;
    EXPECT_EQ(found.loop, c.loop) << c.name;
  }
}

// Without the system's device tables (a chroot without /sys) the loop
// device's node is found by its number and asked all the same; with no node
// either, nothing can be learned, and the device is said to be unknown.
TEST(StackWithoutTables, LoopDeviceIsAskedThroughItsNodeOrIsUnknown) {
  ScratchDir scratch;
  scratch.RunOrFail("mkdir dev empty-dev && touch backing.img");
  // Has to agree with the name and numbers given to mknod below, since without tables the node is
  // looked for by number.
  const uint64_t loop = makedev(7, 200);
  // mknod only makes the name and needs no loop device behind it, so the test does not depend on
  // which loop devices the machine has.
  if (scratch.Run("mknod dev/loop200 b 7 200") != 0) GTEST_SKIP() << "no device node can be made here (needs root)";
  struct stat backing {};
  ASSERT_EQ(::stat((scratch / "backing.img").c_str(), &backing), 0);
  BlockDeviceSources sources;
  // Neither this path nor the mountInfo one exists, which leaves the node folder and loopBacking
  // as the sources that can tell anything.
  sources.sysClassBlock = scratch / "no-sys";
  sources.devFolder = scratch / "dev";
  sources.mountInfo = scratch / "no-mountinfo";
  // Answers for this one path and gives nullopt, meaning not to be asked, for others. A Yes below
  // therefore shows that the node was found in devFolder. The lambda holds scratch and backing by
  // reference, so both must outlive sources and its copies.
  sources.loopBacking = [&](const std::string& node) {
    using Numbers = std::pair<uint64_t, uint64_t>;
    return node == scratch / "dev/loop200" ? std::optional<Numbers>({backing.st_dev, backing.st_ino}) : std::nullopt;
  };
  const BlockStack::LoopFinding found = BlockStack(sources).LoopUnder(loop, backing.st_dev, backing.st_ino);
  EXPECT_EQ(found.backing, BlockStack::Backing::Yes);
  EXPECT_EQ(BlockStack(sources).PathOf(loop), scratch / "dev/loop200");
  // The folder exists but holds no node. Each expectation constructs a new BlockStack, so the
  // changed sources take effect.
  sources.devFolder = scratch / "empty-dev";
  EXPECT_EQ(BlockStack(sources).LoopUnder(loop, backing.st_dev, backing.st_ino).backing, BlockStack::Backing::Unknown);
  // The number alone has to settle this one: there are no tables and no node, yet a disk's major
  // number 8 gives No where the loop major 7 gave Unknown.
  EXPECT_EQ(BlockStack(sources).LoopUnder(makedev(8, 1), backing.st_dev, backing.st_ino).backing,
            BlockStack::Backing::No);
}

TEST_F(Stack, DevicesAreNamedByTheirNode) {
  const BlockStack stack(tree_.sources());
  EXPECT_EQ(stack.PathOf(kSda1), tree_.DevicePath("sda1"));
  EXPECT_EQ(stack.PathOf(kVolume), tree_.DevicePath("dm-1"));
  EXPECT_EQ(stack.PathOf(kUnknown), std::nullopt);
}

// btrfs reports numbers of its own with major 0, so the way back to the device is the mount's
// source: 0:41 leads to the sda1 node and so to kSda1, and 0:42 leads to mapper/vg-home, then
// dm-1, and so to kVolume.
TEST_F(Stack, FileSystemNumberedApartFromItsDeviceIsFoundThroughItsMount) {
  const uint64_t kOwnNumberOne = makedev(0, 41);
  const uint64_t kOwnNumberTwo = makedev(0, 42);
  tree_.AddMapperName("vg-home", "dm-1");
  // In this format the third field is the device number and the source comes second after the lone
  // dash. The optional fields before the dash number none, one or two here, so a parser that
  // counts from the start of the line would miss the source. The \040 is an escaped space in a
  // mount point.
  tree_.SetMountInfo("22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                     "36 28 0:41 / /data\\040one rw,relatime shared:1 - btrfs " + tree_.DevicePath("sda1") + " rw\n"
                     "37 28 0:42 /home /home rw,relatime shared:2 master:1 - btrfs " +
                     tree_.DevicePath("mapper/vg-home") + " rw\n"
                     "38 28 8:16 / /mnt rw,relatime - ext4 " + tree_.DevicePath("sdb") + " rw\n");
  const BlockStack stack(tree_.sources());
  EXPECT_EQ(stack.DeviceUnder(kOwnNumberOne), kSda1);
  EXPECT_EQ(stack.DeviceUnder(kOwnNumberTwo), kVolume) << "through the mapper name";
  EXPECT_EQ(stack.DeviceUnder(kSdb), kSdb) << "a file system numbered by its device";
  // The source "proc" is no device node, so the number comes back unchanged.
  EXPECT_EQ(stack.DeviceUnder(makedev(0, 21)), makedev(0, 21)) << "no device under it";
}

// With no tables to read, equal numbers are the only sign of shared sectors: kSda and kSda1 share
// in the fixture's tree but not here.
TEST(BlockStack, SystemThatTellsNothingSharesOnlyTheSameDevice) {
  BlockDeviceSources nowhere;
  nowhere.sysClassBlock = "/nonexistent/class/block";
  const BlockStack stack(nowhere);
  EXPECT_TRUE(stack.ShareSectors(kSda, kSda));
  EXPECT_FALSE(stack.ShareSectors(kSda, kSda1));
}

}  // namespace
}  // namespace quenrift
