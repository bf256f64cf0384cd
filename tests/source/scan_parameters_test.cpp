/*
 * Checks how the three lists for reason, file system and cluster size follow an opened source and
 * change the geometry in force. Each test opens an in-memory medium, lets the lists show it, then
 * imitates the user by setting an entry and calling the matching Choose method. The geometry is
 * shared through the source: the detected one keeps what the probe found, while the active one
 * takes the user's choices and can be restored from it. A reason decides whether the other two
 * lists are locked, so tests that pick from them usually pick a reason first.
 */
#include "source/scan_parameters.h"

#include <gtest/gtest.h>

#include <memory>

#include "helpers/boot_sector.h"
#include "helpers/recording_prompter.h"
#include "platform/memory_volume.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

// Positions in the cluster size list, where entry i stands for 512 << i bytes: entry 6 is 32768.
// The 8K entry at 4 has no constant as no test picks it.
constexpr int kItem512 = 0, kItem1K = 1, kItem2K = 2, kItem4K = 3, kItem16K = 5, kItem32K = 6;

class ScanParametersTest : public testing::Test {
 protected:
  // Opens a medium of the given bytes and lets the lists show it, as the window does after an open.
  void Open(std::vector<uint8_t> bytes) {
    // The volume is moved into the source, which owns it from then on. A failed assertion below
    // leaves only this helper, not the test that called it.
    const OpenOutcome outcome = source_.OpenMedium(std::make_unique<MemoryVolume>(std::move(bytes)), "medium");
    ASSERT_TRUE(outcome.ok());
    parameters_.ShowOpenedSource(outcome.recognised);
  }
  // A pick takes two steps, as for a user: the index is set, then the handler runs. The index
  // alone has no effect on the geometry.
  void PickReason(int item) {
    parameters_.reasonList.itemIndex = item;
    parameters_.ChooseReason();
  }
  void PickFileSystem(int item) {
    parameters_.fileSystemList.itemIndex = item;
    parameters_.ChooseFileSystem();
  }
  void PickClusterSize(int item) {
    parameters_.clusterSizeList.itemIndex = item;
    parameters_.ChooseClusterSize();
  }
  const VolumeGeometry& active() const { return source_.activeGeometry; }
  bool ListsEnabled() const { return parameters_.fileSystemList.enabled && parameters_.clusterSizeList.enabled; }
  // Not the negation of ListsEnabled: with just one list enabled both helpers return false, so
  // either expectation catches lists that are out of step.
  bool ListsDisabled() const { return !parameters_.fileSystemList.enabled && !parameters_.clusterSizeList.enabled; }

  SourceVolume source_;
  RecordingPrompter prompter_;
  // Declared last because it is built from the source and the prompter, which must be constructed
  // before it and outlive it.
  ScanParameters parameters_{source_, prompter_};
};

// Filled with one repeated byte, so no boot sector signature can occur at any offset.
std::vector<uint8_t> Unrecognised(size_t bytes) { return std::vector<uint8_t>(bytes, 0x33); }

TEST_F(ScanParametersTest, ListsHoldTheirEntries) {
  EXPECT_EQ(parameters_.reasonList.entries, (std::vector<std::string>{Text(67), Text(68), Text(69)}));
  EXPECT_EQ(parameters_.reasonList.itemIndex, kReasonDeleted);
  // The order matters: the tests compare positions in this list directly with the kFs constants,
  // so an entry's position is also its file system kind.
  EXPECT_EQ(parameters_.fileSystemList.entries, (std::vector<std::string>{"FAT", "FAT32", "NTFS", "OTHER"}));
  EXPECT_EQ(parameters_.clusterSizeList.entries,
            (std::vector<std::string>{"512", "1K", "2K", "4K", "8K", "16K", "32K"}));
}

// 1 << 20 bytes at 512 a sector make 2048 sectors, 0 to 2047. The 64 sectors per cluster are 32768
// bytes, hence the 32K entry.
TEST_F(ScanParametersTest, RecognisedOpenLocksTheProbedValuesIn) {
  Open(MediumWithBootSector(ExampleFat16(), 1 << 20));
  EXPECT_EQ(parameters_.reasonList.itemIndex, kReasonDeleted);
  EXPECT_EQ(parameters_.fileSystemList.itemIndex, kFsFat);
  EXPECT_EQ(parameters_.clusterSizeList.itemIndex, kItem32K);
  EXPECT_TRUE(ListsDisabled());
  EXPECT_EQ(parameters_.scanFirstText, "0");
  EXPECT_EQ(parameters_.scanLastText, "2047");
  EXPECT_EQ(parameters_.totalSectorsText, Text(18) + "2048");
  EXPECT_EQ(active().sectorsPerCluster, 64u);
  EXPECT_EQ(active().alignOffset, 24);
  EXPECT_TRUE(prompter_.shown.empty());
}

// The locks are carried over from one open to the next. The lists start enabled and stay so after
// the first unrecognised open; a recognised one disables them, and the unrecognised one after it
// does not enable them again.
TEST_F(ScanParametersTest, UnrecognisedOpenAsksForAReasonAndLeavesTheLocksAsTheyWere) {
  Open(Unrecognised(1000));
  EXPECT_EQ(parameters_.reasonList.itemIndex, kReasonRepartitioned);
  EXPECT_EQ(parameters_.fileSystemList.itemIndex, kFsOther);
  EXPECT_EQ(parameters_.clusterSizeList.itemIndex, kItem512);
  EXPECT_TRUE(ListsEnabled());
  EXPECT_EQ(parameters_.scanLastText, "1") << "the partial second sector counts, padded";
  EXPECT_EQ(parameters_.totalSectorsText, Text(18) + "2");
  // -1 means that no alignment is known, as opposed to 0, which is a known grid starting at sector
  // 0.
  EXPECT_EQ(active().alignOffset, -1);

  Open(MediumWithBootSector(ExampleFat16(), 1 << 20));
  Open(Unrecognised(300));
  EXPECT_TRUE(ListsDisabled()) << "still locked from the recognised source before";
  EXPECT_EQ(parameters_.reasonList.itemIndex, kReasonRepartitioned);
  EXPECT_EQ(parameters_.scanLastText, "0");
  EXPECT_EQ(parameters_.totalSectorsText, Text(18) + "1");
}

// A quick format leaves the volume with the geometry it had before: the
// boot sector's, not a default for the volume's size.
TEST_F(ScanParametersTest, FormattedKeepsTheGeometryOfTheProbedBootSector) {
  Open(MediumWithBootSector(ExampleFat16(), 1 << 20));  // lastSector 2047
  const VolumeGeometry probed = source_.detectedGeometry;
  ASSERT_EQ(probed.sectorsPerCluster, 64u);
  for (int reason : {kReasonFormatted, kReasonRepartitioned}) {
    PickReason(reason);
    EXPECT_TRUE(ListsEnabled());
    EXPECT_EQ(parameters_.fileSystemList.itemIndex, kFsFat);
    EXPECT_EQ(active(), probed);
    EXPECT_EQ(parameters_.clusterSizeList.itemIndex, kItem32K);
  }
  // Another kind than the boot sector's has nothing to stand on but its default.
  PickFileSystem(kFsNtfs);
  // The NTFS default is 8 sectors, 4 KiB here, and the alignment probed for FAT is dropped because
  // it says nothing about another kind.
  EXPECT_EQ(active().sectorsPerCluster, 8u);
  EXPECT_EQ(active().alignOffset, -1);
  // Going back to the probed kind brings back the whole probed geometry, alignment included,
  // although the NTFS pick had overwritten it.
  PickFileSystem(kFsFat);
  EXPECT_EQ(active(), probed);
}

TEST_F(ScanParametersTest, DeletedAfterFormattedRestoresTheProbedValuesAndLocksTheLists) {
  Open(MediumWithBootSector(ExampleFat16(), 1 << 20));
  const VolumeGeometry probed = source_.detectedGeometry;
  PickReason(kReasonFormatted);
  PickFileSystem(kFsNtfs);
  PickClusterSize(kItem2K);
  // Makes sure the active geometry has really moved away from the probed one (2048 / 512 = 4
  // sectors), or the restore below would prove nothing.
  ASSERT_EQ(active().sectorsPerCluster, 4u);

  PickReason(kReasonDeleted);
  EXPECT_EQ(active(), probed);
  EXPECT_TRUE(ListsDisabled());
  EXPECT_EQ(parameters_.fileSystemList.itemIndex, kFsFat);
  EXPECT_EQ(parameters_.clusterSizeList.itemIndex, kItem32K);

  PickReason(kReasonRepartitioned);
  EXPECT_EQ(parameters_.fileSystemList.itemIndex, kFsFat) << "the probed kind, not the one picked before";
  PickReason(kReasonDeleted);
  EXPECT_EQ(active(), probed);
  EXPECT_TRUE(prompter_.shown.empty());
}

// Deleted relies on probed values, and here there are none. The choice is therefore replaced by
// Formatted after one message, which leaves the lists enabled for the user to fill in.
TEST_F(ScanParametersTest, DeletedOnAnUnknownFileSystemWarnsAndBecomesFormatted) {
  Open(Unrecognised(64 * 512));
  PickReason(kReasonDeleted);
  ASSERT_EQ(prompter_.shown.size(), 1u);
  EXPECT_EQ(prompter_.shown[0].textSlot, kTextUnknownFileSystem);
  EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionError);
  EXPECT_EQ(prompter_.shown[0].buttons, PromptButtons::Ok);
  EXPECT_EQ(parameters_.reasonList.itemIndex, kReasonFormatted);
  EXPECT_TRUE(ListsEnabled());
  EXPECT_EQ(parameters_.fileSystemList.itemIndex, kFsOther);
  EXPECT_EQ(active().sectorsPerCluster, 1u);
  EXPECT_EQ(active().alignOffset, -1);
  EXPECT_EQ(active().fsKind, kFsOther);
}

struct FileSystemCase {
  const char* name;
  int item;
  SectorNumber lastSector;
  // A row that still expects 7 is one where the pick finds no default and keeps the size in force.
  uint32_t sectorsPerCluster;  // 7 before the pick
  int clusterItem;
};

// The rows sit on both sides of the table limits: a FAT last sector of 65534 still gives 1 sector
// per cluster and 65535 gives 2. Where 7 is kept, 7 * 512 = 3584 bytes matches no entry, and the
// list shows its last one, 32K.
const FileSystemCase kFileSystems[] = {
    {"FatBelowFirstLimit", kFsFat, 65534, 1, kItem512},
    {"FatAtFirstLimit", kFsFat, 65535, 2, kItem1K},
    {"FatLastRow", kFsFat, 4194302, 64, kItem32K},
    {"FatPastTheTableKeepsTheClusterSize", kFsFat, 4194303, 7, kItem32K},
    {"Fat32FirstRow", kFsFat32, 131070, 1, kItem512},
    {"Fat32LastRowUpToItsUnevenLimit", kFsFat32, 67108863, 32, kItem16K},
    {"Fat32PastTheTableKeepsTheClusterSize", kFsFat32, 67108864, 7, kItem32K},
    {"Ntfs", kFsNtfs, 100, 8, kItem4K},
    {"Other", kFsOther, 1 << 30, 1, kItem512},
};

class FileSystemPick : public ScanParametersTest, public testing::WithParamInterface<FileSystemCase> {};

TEST_P(FileSystemPick, SetsTheDefaultClusterSizeAndForgetsTheAlignment) {
  const FileSystemCase& c = GetParam();
  Open(Unrecognised(64 * 512));
  PickReason(kReasonFormatted);
  // Stand-ins for large volumes: only the sector count matters here.
  source_.activeGeometry.lastSector = c.lastSector;
  // Neither 7 nor the 5 below can come from a default, so a value left untouched is told apart
  // from one that was set.
  source_.activeGeometry.sectorsPerCluster = 7;
  source_.activeGeometry.alignOffset = 5;
  PickFileSystem(c.item);
  EXPECT_EQ(active().sectorsPerCluster, c.sectorsPerCluster);
  EXPECT_EQ(parameters_.clusterSizeList.itemIndex, c.clusterItem);
  EXPECT_EQ(active().alignOffset, -1);
  EXPECT_EQ(active().fsKind, kFsOther) << "the list only picks a default";
}

INSTANTIATE_TEST_SUITE_P(Defaults, FileSystemPick, testing::ValuesIn(kFileSystems),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading the list and choosing from it are separate: SectorsPerClusterShown computes 1024 / 512 =
// 2 from the entry without storing it, while ChooseClusterSize stores the 2 and resets the
// alignment to -1.
TEST_F(ScanParametersTest, UsersClusterPickForgetsTheAlignmentButARunsReadingOfTheListChangesNothing) {
  Open(MediumWithBootSector(ExampleFat16(), 1 << 20));
  const VolumeGeometry probed = active();
  ASSERT_EQ(probed.sectorsPerCluster, 64u);
  parameters_.clusterSizeList.itemIndex = kItem1K;
  EXPECT_EQ(parameters_.SectorsPerClusterShown(), 2u);
  EXPECT_EQ(active(), probed);
  // A list that shows no entry leaves the run the cluster size in force.
  parameters_.clusterSizeList.itemIndex = -1;
  EXPECT_EQ(parameters_.SectorsPerClusterShown(), 64u);

  parameters_.clusterSizeList.itemIndex = kItem1K;
  parameters_.ChooseClusterSize();
  EXPECT_EQ(active().sectorsPerCluster, 2u);
  EXPECT_EQ(active().alignOffset, -1);
}

// All three entries are changed without their Choose methods, so the geometry, the locks and the
// prompter must stay as they were.
TEST_F(ScanParametersTest, SettingAnEntryFromCodeChangesNothing) {
  Open(MediumWithBootSector(ExampleFat16(), 1 << 20));
  const VolumeGeometry before = active();
  parameters_.clusterSizeList.itemIndex = kItem1K;
  parameters_.fileSystemList.itemIndex = kFsNtfs;
  parameters_.reasonList.itemIndex = kReasonFormatted;
  EXPECT_EQ(active(), before);
  EXPECT_TRUE(ListsDisabled());
  EXPECT_TRUE(prompter_.shown.empty());
}

// 128 sectors of 512 bytes are 64 KiB, more than the largest entry. The list falls back to 32K,
// and what it shows reads as 32768 / 512 = 64 sectors.
TEST_F(ScanParametersTest, SixtyFourKiBClustersShowAs32KAndRunWith64Sectors) {
  Open(MediumWithBootSector(Ntfs(512, 128), 1 << 20));
  EXPECT_EQ(parameters_.clusterSizeList.itemIndex, kItem32K);
  EXPECT_EQ(parameters_.SectorsPerClusterShown(), 64u);  // what a rescue run starts with
  EXPECT_EQ(active().alignOffset, 0);
}

TEST_F(ScanParametersTest, FourKiBSectorsNeverGiveLessThanOneSectorPerCluster) {
  BootSectorFields fields = ExampleFat16();
  fields.bytesPerSector = 4096;
  fields.sectorsPerCluster = 1;
  Open(MediumWithBootSector(fields, 64 * 4096));
  EXPECT_EQ(parameters_.clusterSizeList.itemIndex, kItem4K);
  EXPECT_EQ(parameters_.SectorsPerClusterShown(), 1u);

  PickReason(kReasonFormatted);
  // Entries smaller than a sector would divide to 0, as 512 / 4096 does, and are held at 1. From
  // 4K up the division is exact: 32768 / 4096 = 8.
  const std::pair<int, uint32_t> picks[] = {{kItem512, 1}, {kItem1K, 1}, {kItem2K, 1}, {kItem4K, 1}, {kItem32K, 8}};
  for (const auto& [item, sectors] : picks) {
    PickClusterSize(item);
    EXPECT_EQ(active().sectorsPerCluster, sectors) << "entry " << item;
  }
}

}  // namespace
}  // namespace quenrift
