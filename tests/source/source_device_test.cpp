/*
 * Checks the guard that keeps rescued files from being written onto the medium they are rescued
 * from. One group of tests asks whether a folder's file system shares sectors with the source,
 * through partitions, stacked devices, mount records or loop devices. The last test asks whether
 * an entry inside the folder is the source itself. The folders and image files are real, while the
 * block devices come from a made-up tree tied to the folder by its real device number.
 */
#include "source/source_device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "helpers/fake_block_tree.h"
#include "helpers/scratch_dir.h"
#include "platform/memory_volume.h"

namespace quenrift {
namespace {

// These numbers need no real hardware: they only have to agree between the made-up tree and the
// source that is opened. The tests reuse them under different disk names.
const uint64_t kDisk = makedev(8, 32);
const uint64_t kPartition = makedev(8, 33);
const uint64_t kOtherDisk = makedev(8, 48);
const uint64_t kLoop = makedev(7, 3);

uint64_t DeviceOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_dev;
}

std::unique_ptr<MemoryVolume> Medium() { return std::make_unique<MemoryVolume>(std::vector<uint8_t>(64 * 512)); }

// The target folder is real; the made-up system says what its file system
// lies on, under the number the folder really has.
class FolderOnSource : public testing::Test {
 protected:
  ScratchDir target_;
  // Reads the path of target_, so it must be declared after it.
  uint64_t folderDevice_ = DeviceOf(target_.path());
  ScratchDir images_;
  FakeBlockTree tree_;
};

TEST_F(FolderOnSource, FolderOnADeviceStackedOnThePartitionIsRefusedNamingBoth) {
  tree_.AddDisk("sdc", kDisk);
  tree_.AddPartition("sdc", "sdc1", kPartition);
  tree_.AddDisk("sdd", kOtherDisk);
  // The folder's own device number is given to dm-7, which lies on sdc1. Writing to the folder
  // would therefore reach sectors of sdc1, and so of sdc.
  tree_.AddStacked("dm-7", folderDevice_, {"sdc1"});
  struct SourceCase {
    const char* name;
    uint64_t device;
    bool refused;
  };
  // The whole disk is refused as well as the partition, because it contains the partition's
  // sectors. sdd shares none with dm-7 and is allowed.
  for (const SourceCase& c : {SourceCase{"the partition", kPartition, true}, SourceCase{"its disk", kDisk, true},
                              SourceCase{"another disk", kOtherDisk, false}}) {
    SourceVolume source;
    ASSERT_TRUE(source.OpenMedium(Medium(), "/dev/source", c.device).ok());
    const std::optional<std::string> why = WhyFolderIsOnSource(target_.path(), source, tree_.sources());
    ASSERT_EQ(why.has_value(), c.refused) << c.name;
    if (!why) continue;
    EXPECT_NE(why->find(target_.path()), std::string::npos) << *why;
    EXPECT_NE(why->find(tree_.DevicePath("dm-7")), std::string::npos) << *why;
    EXPECT_NE(why->find("/dev/source"), std::string::npos) << *why;
  }
}

TEST_F(FolderOnSource, FolderOnAFileSystemNumberedApartFromItsDeviceIsRefused) {
  tree_.AddDisk("sde", kDisk);
  tree_.AddPartition("sde", "sde2", kPartition);
  // The folder's number belongs to no device in the tree, as happens with btrfs, which gives its
  // mounts numbers of their own. Only this mount record leads from that number to sde2, and from
  // there to the disk sde that was opened.
  tree_.SetMountInfo("40 1 " + std::to_string(major(folderDevice_)) + ":" + std::to_string(minor(folderDevice_)) +
                     " / /home rw - btrfs " + tree_.DevicePath("sde2") + " rw\n");
  SourceVolume source;
  ASSERT_TRUE(source.OpenMedium(Medium(), "/dev/source", kDisk).ok());
  const std::optional<std::string> why = WhyFolderIsOnSource(target_.path(), source, tree_.sources());
  ASSERT_TRUE(why.has_value());
  EXPECT_EQ(*why, target_.path() + " is on " + tree_.DevicePath("sde2") + ", which shares sectors with " +
                      tree_.DevicePath("sde") + ", which holds the source /dev/source");
}

TEST_F(FolderOnSource, FolderMountedFromTheSourceImageIsRefused) {
  images_.WriteFile("source.img", std::vector<uint8_t>(64 * 512, 0));
  images_.WriteFile("other.img", std::vector<uint8_t>(64 * 512, 0));
  tree_.AddLoop("loop3", kLoop, images_ / "source.img");
  // The folder lies on a partition of loop3, and loop3 is backed by the image file, so the chain
  // ends at a file and not at a disk.
  tree_.AddPartition("loop3", "loop3p1", folderDevice_);

  SourceVolume source;
  ASSERT_TRUE(source.OpenImage(images_ / "source.img").ok());
  const std::optional<std::string> why = WhyFolderIsOnSource(target_.path(), source, tree_.sources());
  ASSERT_TRUE(why.has_value());
  EXPECT_NE(why->find(target_.path()), std::string::npos) << *why;
  EXPECT_NE(why->find(tree_.DevicePath("loop3")), std::string::npos) << *why;
  EXPECT_NE(why->find(images_ / "source.img"), std::string::npos) << *why;

  // The second image has the same size and bytes as the first, so the answer has to come from
  // which file backs the loop device, not from its content.
  SourceVolume other;
  ASSERT_TRUE(other.OpenImage(images_ / "other.img").ok());
  EXPECT_EQ(WhyFolderIsOnSource(target_.path(), other, tree_.sources()), std::nullopt);
}

TEST_F(FolderOnSource, LinkToTheSourceInsideTheFolderIsFoundWhateverItsName) {
  images_.WriteFile("source.img", std::vector<uint8_t>(64 * 512, 0));
  SourceVolume source;
  ASSERT_TRUE(source.OpenImage(images_ / "source.img").ok());
  target_.WriteFile("TEST_0000000.PDF", {'x'});
  EXPECT_EQ(EntryThatIsTheSource(target_.path(), source), std::nullopt);

  std::filesystem::create_symlink(images_ / "source.img", target_ / "holiday.jpg");
  EXPECT_EQ(EntryThatIsTheSource(target_.path(), source), target_ / "holiday.jpg");
  // The symbolic link goes first, so that the next match can come from the hard link alone.
  std::filesystem::remove(target_ / "holiday.jpg");
  // A hard link cannot cross file systems. When the scratch folders lie on different ones the rest
  // is skipped, after the symbolic link has already been checked.
  if (::link((images_ / "source.img").c_str(), (target_ / "TEST_0000001.PDF").c_str()) != 0) {
    GTEST_SKIP() << "the scratch folders lie on different file systems";
  }
  EXPECT_EQ(EntryThatIsTheSource(target_.path(), source), target_ / "TEST_0000001.PDF");
}

}  // namespace
}  // namespace quenrift
