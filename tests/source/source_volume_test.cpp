/*
 * Covers opening, measuring, probing, reading and closing a source, mostly on in-memory media and
 * otherwise on real files in a scratch folder. An open measures the medium and probes its first
 * sector for a file system. The result is kept twice: as the detected geometry and as the active
 * one, which reads use and callers may change. The refusal tests check both the reason given and
 * that no source is left open, even when one was open before.
 */
#include "source/source_volume.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <memory>

#include "helpers/boot_sector.h"
#include "helpers/scratch_dir.h"
#include "platform/memory_volume.h"
#include "platform/unique_fd.h"

namespace quenrift {
namespace {

std::unique_ptr<MemoryVolume> Medium(std::vector<uint8_t> bytes) { return std::make_unique<MemoryVolume>(bytes); }

std::vector<uint8_t> Filled(size_t size, uint8_t value) { return std::vector<uint8_t>(size, value); }

struct LengthCase {
  const char* name;
  std::vector<uint8_t> medium;
  uint32_t bytesPerSector;
  SectorNumber lastSector;
};

BootSectorFields Fat16WithSectors(uint16_t bytesPerSector) {
  BootSectorFields fields = ExampleFat16();
  fields.bytesPerSector = bytesPerSector;
  return fields;
}

// The last sector is the length divided by the sector size, rounded up, less one. 10 * 512 + 100
// bytes make 11 sectors, so the last is 10; 5 * 4096 + 4095 bytes make 6, so the last is 5. An
// empty medium gives -1, which keeps lastSector + 1 equal to the count.
const LengthCase kLengths[] = {
    {"Empty", {}, 512, -1},
    {"SmallerThanOneSectorIsOnePaddedSector", Filled(511, 7), 512, 0},
    {"ExactlyOneSector", Filled(512, 7), 512, 0},
    {"TrailingPartialSectorIsPaddedToAWholeOne", Filled(10 * 512 + 100, 7), 512, 10},
    {"ProbedSectorSizeDividesThePaddedLength", MediumWithBootSector(Fat16WithSectors(4096), 5 * 4096 + 4095), 4096,
     5},
    {"ProbedSectorLargerThanTheMedium", MediumWithBootSector(Fat16WithSectors(2048), 2047), 2048, 0},
};

class OpenLength : public testing::TestWithParam<LengthCase> {};

TEST_P(OpenLength, LastSectorCountsAPartialSectorAsAWholeOne) {
  const LengthCase& c = GetParam();
  SourceVolume source;
  const OpenOutcome outcome = source.OpenMedium(Medium(c.medium), "medium");
  ASSERT_TRUE(outcome.ok());
  EXPECT_TRUE(source.IsOpen());
  EXPECT_EQ(source.detectedGeometry.bytesPerSector, c.bytesPerSector);
  EXPECT_EQ(source.detectedGeometry.lastSector, c.lastSector);
  // Both geometries start out equal; they part only when something changes the active one later.
  EXPECT_EQ(source.activeGeometry, source.detectedGeometry);
}

// The case name becomes part of the test's name, where GoogleTest allows only letters, digits and
// underscores, hence names without spaces.
INSTANTIATE_TEST_SUITE_P(Media, OpenLength, testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SourceVolume, UnrecognisedMediumGetsTheDefaults) {
  SourceVolume source;
  const OpenOutcome outcome = source.OpenMedium(Medium(Filled(8192, 0x5A)), "medium");
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(outcome.recognised);
  // 8192 / 512 = 16 sectors, so the last is 15. The alignment of -1 comes with kFsOther, where no
  // file system told where clusters begin.
  const VolumeGeometry expected{.bytesPerSector = 512, .lastSector = 15, .sectorsPerCluster = 1, .alignOffset = -1,
                                .fsKind = kFsOther};
  EXPECT_EQ(source.detectedGeometry, expected);
  EXPECT_EQ(source.activeGeometry, expected);
}

TEST(SourceVolume, RecognisedMediumTakesTheProbedGeometry) {
  SourceVolume source;
  const OpenOutcome outcome = source.OpenMedium(Medium(MediumWithBootSector(ExampleFat16(), 1 << 20)), "medium");
  ASSERT_TRUE(outcome.ok());
  EXPECT_TRUE(outcome.recognised);
  // 1 << 20 bytes are 2048 sectors of 512, so the last is 2047. Cluster size and alignment come
  // from the boot sector's fields.
  const VolumeGeometry expected{.bytesPerSector = 512, .lastSector = 2047, .sectorsPerCluster = 64, .alignOffset = 24,
                                .fsKind = kFsFat};
  EXPECT_EQ(source.detectedGeometry, expected);
  EXPECT_EQ(source.activeGeometry, expected);
  EXPECT_EQ(source.sourceName(), "medium");
}

// A disk rescued partition by partition reads each partition's file system
// from its first sector, then the stretch after it as the disk it opened as.
TEST(SourceVolume, FileSystemProbedFromAPartitionIsForgottenForTheWholeMedium) {
  std::vector<uint8_t> disk(2 << 20, 0);
  const std::vector<uint8_t> partition = MediumWithBootSector(ExampleFat16(), 1 << 20);
  // The file system starts at sector 64 and sector 0 stays zero, so the disk itself opens as
  // unrecognised and the probe below has something new to find.
  std::copy(partition.begin(), partition.end(), disk.begin() + 64 * 512);
  SourceVolume source;
  ASSERT_TRUE(source.OpenMedium(Medium(disk), "disk").ok());
  // A copy, because the probe changes the geometry in place.
  const VolumeGeometry opened = source.activeGeometry;

  ASSERT_TRUE(source.ProbeFileSystemFrom(64));
  EXPECT_EQ(source.activeGeometry.fsKind, kFsFat);
  EXPECT_EQ(source.activeGeometry.sectorsPerCluster, 64u);
  EXPECT_EQ(source.fileSystemStart(), 64);
  // Forgetting has to drop this choice too: 8 sectors per cluster belong to the partition and
  // would be wrong for the stretch after it.
  source.activeGeometry.sectorsPerCluster = 8;  // a cluster size chosen for the partition
  source.ForgetFileSystemFrom();

  EXPECT_EQ(source.activeGeometry, opened);
  EXPECT_EQ(source.detectedGeometry, opened);
  EXPECT_EQ(source.activeGeometry.fsKind, kFsOther);
  EXPECT_EQ(source.fileSystemStart(), 0);
}

TEST(SourceVolume, BootSectorWithZeroFieldsOpensWithTheDefaults) {
  BootSectorFields fields = ExampleFat16();
  // A sector size of zero cannot divide the length, so the whole boot sector counts as
  // unrecognised and the default 512 applies: 4096 / 512 = 8 sectors, the last being 7.
  fields.bytesPerSector = 0;
  SourceVolume source;
  const OpenOutcome outcome = source.OpenMedium(Medium(MediumWithBootSector(fields, 4096)), "medium");
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(outcome.recognised);
  EXPECT_EQ(source.detectedGeometry.bytesPerSector, 512u);
  EXPECT_EQ(source.detectedGeometry.lastSector, 7);
  EXPECT_EQ(source.detectedGeometry.fsKind, kFsOther);
}

TEST(SourceVolume, MissingImageFileIsRefusedWithFailedToOpenFile) {
  ScratchDir dir;
  SourceVolume source;
  const OpenOutcome outcome = source.OpenImage(dir / "missing.img");
  EXPECT_EQ(outcome.failure, Notice::ImageUnopenable);
  EXPECT_NE(outcome.detail.find("missing.img"), std::string::npos);
  EXPECT_FALSE(source.IsOpen());
}

// Linux lets a folder be opened for reading, so a successful open does not prove that there is an
// image to read.
TEST(SourceVolume, FolderChosenAsImageIsRefusedWithFailedToOpenFile) {
  ScratchDir dir;
  SourceVolume source;
  EXPECT_EQ(source.OpenImage(dir.path()).failure, Notice::ImageUnopenable);
  EXPECT_FALSE(source.IsOpen());
}

TEST(SourceVolume, SocketIsRefusedForWhatItIs) {
  ScratchDir dir;
  const UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir / "socket";
  // Strictly less, because the path needs room for a closing zero. std::string::copy writes none;
  // the zero is there because the address was cleared when it was declared.
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  path.copy(address.sun_path, path.size());
  // Binding creates the socket's entry in the folder; nobody needs to listen or connect.
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

  SourceVolume source;
  const OpenOutcome outcome = source.OpenImage(path);
  EXPECT_EQ(outcome.failure, Notice::ImageUnopenable);
  EXPECT_EQ(outcome.detail, path + ": a socket cannot be read like a disk or an image file");
  EXPECT_FALSE(source.IsOpen());
}

TEST(SourceVolume, MissingDeviceIsRefusedWithFailedToOpenDrive) {
  ScratchDir dir;
  SourceVolume source;
  EXPECT_EQ(source.OpenPartition(dir / "no-such-device", "X:").failure, Notice::DriveUnopenable);
  EXPECT_FALSE(source.IsOpen());
}

TEST(SourceVolume, UnknownLengthIsRefusedAndLeavesNoSourceOpen) {
  auto medium = Medium(MediumWithBootSector(ExampleFat16(), 4096));
  // Set before the open, since the medium belongs to the source from then on.
  medium->FailLength();
  SourceVolume source;
  EXPECT_EQ(source.OpenMedium(std::move(medium), "medium").failure, Notice::SourceUnmeasurable);
  EXPECT_FALSE(source.IsOpen());
}

TEST(SourceVolume, SectorSizeAbove4096IsRefusedAndLeavesNoSourceOpen) {
  SourceVolume source;
  ASSERT_TRUE(source.OpenMedium(Medium(MediumWithBootSector(ExampleFat16(), 1 << 20)), "first").ok());
  const VolumeGeometry first = source.detectedGeometry;

  // 8192 is the next power of two above the limit of 4096. The refusal comes after the first
  // source was opened, so it also shows that the old source is not kept as a fallback.
  const OpenOutcome outcome = source.OpenMedium(Medium(MediumWithBootSector(Fat16WithSectors(8192), 65536)), "big");
  EXPECT_EQ(outcome.failure, Notice::SourceUnmeasurable);
  EXPECT_FALSE(source.IsOpen());
  // The geometry of the first medium outlives its source. Whether something can be read is
  // therefore told by IsOpen() and not by the geometry.
  EXPECT_EQ(source.detectedGeometry, first) << "a refused medium leaves no half-probed geometry";
  uint8_t sector[512];
  EXPECT_FALSE(source.ReadSectorDirect(0, sector));
}

TEST(SourceVolume, FailedSecondOpenLeavesNoSourceOpen) {
  ScratchDir dir;
  dir.RunOrFail("mkfs.vfat -C -F 12 first.img 1440");
  SourceVolume source;
  ASSERT_TRUE(source.OpenImage(dir / "first.img").ok());
  ASSERT_TRUE(source.IsOpen());

  EXPECT_EQ(source.OpenImage(dir / "second.img").failure, Notice::ImageUnopenable);
  EXPECT_FALSE(source.IsOpen());
  uint8_t bytes[512];
  // ReadWindowed returns 0 when the whole request was served, so 512 for a request of 512 bytes
  // means that nothing was.
  EXPECT_EQ(source.ReadWindowed(bytes, 512, 0), 512) << "nothing of the first source is served any more";
  EXPECT_FALSE(source.ReadSectorDirect(0, bytes));
}

TEST(SourceVolume, CloseLeavesNothingToRead) {
  SourceVolume source;
  ASSERT_TRUE(source.OpenMedium(Medium(Filled(4096, 1)), "medium").ok());
  uint8_t bytes[512];
  // This read succeeds first, so that after Close() there may be bytes in memory which must no
  // longer be handed out.
  ASSERT_EQ(source.ReadWindowed(bytes, 512, 0), 0);
  source.Close();
  EXPECT_FALSE(source.IsOpen());
  EXPECT_EQ(source.ReadWindowed(bytes, 512, 0), 512);
}

TEST(SourceVolume, ReadSectorDirectReadsOneWholeSectorOfTheActiveSize) {
  BootSectorFields fields = Fat16WithSectors(2048);
  std::vector<uint8_t> bytes = MediumWithBootSector(fields, 4 * 2048);
  // Sector 2 gets a value of its own. Reading with 512 instead of 2048 bytes per sector would land
  // at byte 1024 and find something else.
  std::fill(bytes.begin() + 2 * 2048, bytes.begin() + 3 * 2048, 0xC3);
  auto medium = Medium(bytes);
  // One bad byte at the start of sector 3 is enough to make that sector unreadable.
  medium->FailBytes(3 * 2048, 3 * 2048);
  SourceVolume source;
  ASSERT_TRUE(source.OpenMedium(std::move(medium), "medium").recognised);

  // The extra byte is a guard: it stays 0 unless the read runs past the 2048 bytes of the sector.
  std::vector<uint8_t> sector(2048 + 1, 0);
  ASSERT_TRUE(source.ReadSectorDirect(2, sector.data()));
  EXPECT_EQ(std::count(sector.begin(), sector.end() - 1, 0xC3), 2048);
  EXPECT_EQ(sector.back(), 0) << "not a byte past the sector";
  EXPECT_FALSE(source.ReadSectorDirect(3, sector.data())) << "an unreadable sector";
  // Four sectors are numbered 0 to 3, so 4 is the first one outside.
  EXPECT_FALSE(source.ReadSectorDirect(4, sector.data())) << "past the end";
}

TEST(SourceVolume, ImageFileIsNeverWritten) {
  ScratchDir dir;
  // Taking away the write permission makes an open that asks for write access fail for an ordinary
  // user. Comparing the bytes at the end covers users whom permissions do not stop.
  dir.RunOrFail("mkfs.vfat -C -F 12 volume.img 1440 && chmod a-w volume.img");
  const std::vector<uint8_t> before = dir.ReadFile("volume.img");
  SourceVolume source;
  ASSERT_TRUE(source.OpenImage(dir / "volume.img").ok()) << "a read-only image opens";
  std::vector<uint8_t> sector(512);
  // Every seventh sector is enough to spread reads over the whole image: 1440 KiB hold 2880
  // sectors of 512 bytes.
  for (SectorNumber s = 0; s <= source.activeGeometry.lastSector; s += 7) {
    ASSERT_EQ(source.ReadWindowed(sector.data(), 512, s * 512), 0);
  }
  source.Close();
  EXPECT_EQ(dir.ReadFile("volume.img"), before);
}

}  // namespace
}  // namespace quenrift
