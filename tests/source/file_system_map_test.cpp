#include "source/file_system_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "helpers/split_pdf_volume.h"
#include "platform/memory_volume.h"
#include "source/file_system_map_in_process.h"
#include "source/source_volume.h"

namespace quenrift {
namespace {

bool Taken(const FileSystemMap& map, SectorNumber sector) {
  return std::any_of(map.taken.begin(), map.taken.end(),
                     [&](const SectorRun& run) { return run.first <= sector && sector <= run.last; });
}

class FileSystemMapTest : public ::testing::Test {
 protected:
  FileSystemMapTest() : volume(MakeSplitPdfVolume(dir, MakeSimplePdf(5, 30000))), image(dir.ReadFile(volume.image)) {}

  // Opens the image as a source, so that the boot probe gives the geometry,
  // lets change alter it, and reads the file system over the whole medium.
  FileSystemReading Read(const std::function<void(VolumeGeometry&)>& change = {}, FileSystemBudget budget = {}) {
    return ReadWith(ReadFileSystemMap, change, std::move(budget));
  }
  // The same, without a process of its own, which lets the reading ask
  // budget.stopped at each of its steps.
  FileSystemReading ReadInProcess(FileSystemBudget budget) {
    return ReadWith(ReadFileSystemMapInProcess, {}, std::move(budget));
  }

  ScratchDir dir;
  SplitPdfVolume volume;
  std::vector<uint8_t> image;

 private:
  FileSystemReading ReadWith(FileSystemReading (*read)(Volume&, const VolumeGeometry&, SectorRun, FileSystemBudget),
                             const std::function<void(VolumeGeometry&)>& change, FileSystemBudget budget) {
    SourceVolume source;
    EXPECT_TRUE(source.OpenMedium(std::make_unique<MemoryVolume>(image), "volume").ok());
    VolumeGeometry geometry = source.detectedGeometry;
    if (change) change(geometry);
    return read(*source.medium(), geometry, {0, geometry.lastSector}, std::move(budget));
  }
};

TEST_F(FileSystemMapTest, LiveFileAndTablesOfARealFat32VolumeAreTakenAndTheDeletedPdfIsFreeAndNamed) {
  ASSERT_GT(volume.pdfSector, 0);
  ASSERT_GT(volume.liveFileSector, volume.pdfSector);
  const FileSystemReading reading = Read();
  ASSERT_TRUE(reading.map.has_value()) << RefusalText(reading.refusal);
  const FileSystemMap& map = *reading.map;
  EXPECT_EQ(map.kind, "fat32");
  const SectorNumber liveSectors = static_cast<SectorNumber>((volume.liveFile.size() + 511) / 512);
  for (SectorNumber sector = volume.liveFileSector; sector < volume.liveFileSector + liveSectors; ++sector) {
    EXPECT_TRUE(Taken(map, sector)) << sector;
  }
  EXPECT_TRUE(Taken(map, volume.firstFatSector));
  EXPECT_TRUE(Taken(map, volume.lastFatSector));
  EXPECT_FALSE(Taken(map, volume.pdfSector));
  EXPECT_FALSE(Taken(map, volume.liveFileSector + liveSectors));  // where the PDF's second piece lay
  EXPECT_EQ(map.takenClusters, map.takenSectors);                 // one sector a cluster
  EXPECT_TRUE(std::is_sorted(map.taken.begin(), map.taken.end(),
                             [](const SectorRun& a, const SectorRun& b) { return a.last < b.first; }));
  // Deleting a FAT entry overwrites its first letter, which the library shows as "_".
  ASSERT_EQ(map.deletedNames.size(), 1u);
  const DeletedName& deleted = map.deletedNames.front();
  EXPECT_EQ(deleted.firstSector, volume.pdfSector);
  EXPECT_EQ(deleted.name, "/_aper.pdf");
  EXPECT_EQ(deleted.bytes, static_cast<int64_t>(volume.pdf.size()));
  // The chain is gone; the library reads on over the free clusters, which
  // here step over the live file.
  std::vector<uint8_t> alongRuns;
  for (const SectorRun& run : deleted.runs) {
    alongRuns.insert(alongRuns.end(), image.begin() + run.first * 512, image.begin() + (run.last + 1) * 512);
  }
  ASSERT_GE(alongRuns.size(), volume.pdf.size());
  alongRuns.resize(volume.pdf.size());
  EXPECT_EQ(alongRuns, volume.pdf);
}

// Whatever in the file system disagrees with the boot probe or with itself,
// no map is made: the run then carves as if there were none.
TEST_F(FileSystemMapTest, AFileSystemThatDisagreesGivesNoMap) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::function<void(VolumeGeometry&)> change;
    FileSystemRefusal refusal;
  };
  const SplitPdfVolume& v = volume;
  const auto overwriteSectors = [](std::vector<uint8_t>& bytes, SectorNumber first, SectorNumber last) {
    const std::vector<uint8_t> noise = SeededBytes(static_cast<size_t>(last - first + 1) * 512, 9);
    std::copy(noise.begin(), noise.end(), bytes.begin() + first * 512);
  };
  const std::vector<Case> cases = {
      {"boot sector wiped", [](std::vector<uint8_t>& b) { std::fill(b.begin(), b.begin() + 512, 0); }, {},
       FileSystemRefusal::NotFound},
      {"the probe named another file system", {}, [](VolumeGeometry& g) { g.fsKind = kFsNtfs; },
       FileSystemRefusal::NotFound},
      {"the probe found other sectors", {}, [](VolumeGeometry& g) { g.bytesPerSector = 1024; },
       FileSystemRefusal::OtherGeometry},
      {"tables overwritten with random bytes",
       [&](std::vector<uint8_t>& b) { overwriteSectors(b, v.firstFatSector, v.lastFatSector); }, {},
       FileSystemRefusal::UnreachedClusters},
  };
  const std::vector<uint8_t> whole = image;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image = whole;
    if (c.damage) c.damage(image);
    const FileSystemReading reading = Read(c.change);
    EXPECT_FALSE(reading.map.has_value());
    EXPECT_EQ(reading.refusal, c.refusal) << RefusalText(reading.refusal);
  }
}

TEST_F(FileSystemMapTest, ALiveFileSharingAnotherOnesClustersIsACrossLink) {
  // The live file's directory entry is pointed at the cluster of the root
  // folder itself (cluster 2), which the root folder keeps.
  const std::vector<uint8_t> name = {'B', 'L', 'O', 'B', ' ', ' ', ' ', ' ', 'X', 'Y', 'Z'};
  const auto entry = std::search(image.begin(), image.end(), name.begin(), name.end());
  ASSERT_NE(entry, image.end());
  entry[20] = 0;
  entry[21] = 0;
  entry[26] = 2;
  entry[27] = 0;
  const FileSystemReading reading = Read();
  EXPECT_FALSE(reading.map.has_value());
  EXPECT_EQ(reading.refusal, FileSystemRefusal::CrossLinked) << RefusalText(reading.refusal);
}

TEST_F(FileSystemMapTest, ABudgetTooSmallForTheVolumeGivesNoMap) {
  const FileSystemReading reading = Read({}, FileSystemBudget{5});
  EXPECT_FALSE(reading.map.has_value());
  EXPECT_EQ(reading.refusal, FileSystemRefusal::TooMuchWork);
}

// Ctrl-C or Stop while the library reads the volume ends the reading at its
// next step or read, not when the volume is read through.
TEST_F(FileSystemMapTest, AStopWhileItIsReadEndsTheReadingEarly) {
  int askedInAll = 0;
  ASSERT_TRUE(ReadInProcess({.stopped = [&] { return ++askedInAll < 0; }}).map.has_value());
  for (const int stopAt : {1, 3, askedInAll / 2}) {
    int asked = 0;
    const FileSystemReading reading = ReadInProcess({.stopped = [&] { return ++asked >= stopAt; }});
    EXPECT_FALSE(reading.map.has_value()) << stopAt;
    EXPECT_EQ(reading.refusal, FileSystemRefusal::Stopped) << stopAt << ": " << RefusalText(reading.refusal);
    EXPECT_LT(asked, askedInAll) << stopAt;
  }
}

void ExpectSameMap(const FileSystemMap& read, const FileSystemMap& expected) {
  EXPECT_EQ(read.kind, expected.kind);
  EXPECT_EQ(read.taken, expected.taken);
  EXPECT_EQ(read.liveFiles, expected.liveFiles);
  EXPECT_EQ(read.takenSectors, expected.takenSectors);
  EXPECT_EQ(read.takenClusters, expected.takenClusters);
  EXPECT_EQ(read.deletedNames, expected.deletedNames);
}

// The reading in a process of its own brings back the very map the reading
// here makes, on each kind of file system (FAT and exFAT keep the deleted
// PDF's name, ext4 does not).
TEST(FileSystemMapApart, TheMapReadInItsOwnProcessIsTheOneReadHere) {
  for (const auto make : {MakeSplitPdfVolume, MakeSplitPdfExt4Volume, MakeSplitPdfExfatVolume}) {
    ScratchDir dir;
    const SplitPdfVolume volume = make(dir, MakeSimplePdf(5, 30000));
    SourceVolume source;
    ASSERT_TRUE(source.OpenMedium(std::make_unique<MemoryVolume>(dir.ReadFile(volume.image)), "volume").ok());
    const VolumeGeometry& geometry = source.detectedGeometry;
    const FileSystemReading here = ReadFileSystemMapInProcess(*source.medium(), geometry, {0, geometry.lastSector});
    ASSERT_TRUE(here.map.has_value()) << RefusalText(here.refusal);
    SCOPED_TRACE(here.map->kind);
    const FileSystemReading apart = ReadFileSystemMap(*source.medium(), geometry, {0, geometry.lastSector});
    ASSERT_TRUE(apart.map.has_value()) << RefusalText(apart);
    ExpectSameMap(*apart.map, *here.map);
    EXPECT_GT(here.map->liveFiles, 0);
  }
}

using VolumeEdit = void (*)(const ScratchDir&, const std::string&);

// An ext4 volume made by real tools, edited so that the library reads it
// badly, read over the whole medium.
FileSystemReading ReadHostileExt4Volume(VolumeEdit edit, FileSystemBudget budget = {}) {
  ScratchDir dir;
  const SplitPdfVolume volume = MakeSplitPdfExt4Volume(dir, MakeSimplePdf(5, 30000));
  edit(dir, volume.image);
  SourceVolume source;
  EXPECT_TRUE(source.OpenMedium(std::make_unique<MemoryVolume>(dir.ReadFile(volume.image)), "volume").ok());
  const VolumeGeometry& geometry = source.detectedGeometry;
  return ReadFileSystemMap(*source.medium(), geometry, {0, geometry.lastSector}, std::move(budget));
}

// A reading that would never end, or would take gigabytes, ends at its limit
// and says which.
TEST(HostileExt4Volume, TheReadingEndsAtTheLimitItPasses) {
  struct Case {
    const char* what;
    VolumeEdit edit;
    FileSystemRefusal refusal;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a resize inode of 2^62 bytes", MakeResizeInodeEndless, FileSystemRefusal::TooMuchProcessorTime,
       "its metadata needed more work than its size allows"},
      {"a file of 3.5 GiB within its inode", MakeLiveFileHungry, FileSystemRefusal::TooMuchMemory,
       "its metadata needed more than 512 MiB of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileSystemReading reading = ReadHostileExt4Volume(c.edit);
    EXPECT_FALSE(reading.map.has_value());
    EXPECT_EQ(reading.refusal, c.refusal) << RefusalText(reading);
    EXPECT_EQ(RefusalText(reading), c.text);
  }
}

// Stop is asked while the reading runs apart, and the first yes ends it,
// long before its processor time is up.
TEST(HostileExt4Volume, AStopWhileAnEndlessReadingRunsEndsItAtOnce) {
  for (const int stopAt : {1, 3}) {
    int asked = 0;
    const FileSystemReading reading =
        ReadHostileExt4Volume(MakeResizeInodeEndless, {.stopped = [&] { return ++asked >= stopAt; }});
    EXPECT_FALSE(reading.map.has_value());
    EXPECT_EQ(reading.refusal, FileSystemRefusal::Stopped) << stopAt << ": " << RefusalText(reading);
    EXPECT_LE(asked, stopAt + 1);  // the last ask is the reading's own, once no map came
  }
}

// A file cut to nothing by ntfstruncate gives its clusters back, as a deleted
// one would; the live file and the volume's own records stay taken.
TEST(FileSystemMapNtfs, LiveFileOfARealNtfsVolumeIsTakenAndAFreedFilesSectorsAreNot) {
  ScratchDir dir;
  const std::vector<uint8_t> live = SeededBytes(20000, 31);
  const std::vector<uint8_t> freed = SeededBytes(30000, 32);
  dir.WriteFile("blob.xyz", live);
  dir.WriteFile("paper.pdf", freed);
  dir.RunOrFail("truncate -s 16M volume.img && mkntfs -F -f -q -s 512 -c 4096 volume.img >/dev/null 2>&1");
  dir.RunOrFail("ntfscp volume.img blob.xyz blob.xyz && ntfscp volume.img paper.pdf paper.pdf");
  const std::vector<uint8_t> before = dir.ReadFile("volume.img");
  const SectorNumber liveSector = SectorHolding(before, live);
  const SectorNumber freedSector = SectorHolding(before, freed);
  dir.RunOrFail("ntfstruncate volume.img $(ntfsls -i volume.img | awk '/paper.pdf/ {print $1}') 0 >/dev/null 2>&1");

  SourceVolume source;
  ASSERT_TRUE(source.OpenMedium(std::make_unique<MemoryVolume>(dir.ReadFile("volume.img")), "volume").ok());
  const VolumeGeometry& geometry = source.detectedGeometry;
  const FileSystemReading reading = ReadFileSystemMap(*source.medium(), geometry, {0, geometry.lastSector});
  ASSERT_TRUE(reading.map.has_value()) << RefusalText(reading.refusal);
  EXPECT_EQ(reading.map->kind, "ntfs");
  ASSERT_GT(liveSector, 0);
  ASSERT_GT(freedSector, 0);
  EXPECT_TRUE(Taken(*reading.map, 0));  // the boot sector
  EXPECT_TRUE(Taken(*reading.map, liveSector));
  EXPECT_TRUE(Taken(*reading.map, liveSector + 39));
  EXPECT_FALSE(Taken(*reading.map, freedSector));
  EXPECT_EQ(reading.map->takenClusters * 8, reading.map->takenSectors);  // whole clusters of 4 KiB
}

// A small file's data lies in its record. A deleted one that begins as a
// PDF does is kept with its entry, at the sector its first byte lies in;
// a live one is not, nor a deleted one outside the range the run carves.
TEST(FileSystemMapNtfs, ThePdfADeletedRecordHoldsIsKeptWithItsEntry) {
  ScratchDir dir;
  const std::vector<uint8_t> pdf = MakeBlankPagePdf(dir.path());
  const int64_t at = MakeNtfsVolumeWithADeletedNote(dir, pdf, "kept.pdf", pdf);
  ASSERT_GT(at, 0);  // the deleted note's record comes first
  const SectorNumber sector = at / 512;
  const std::vector<uint8_t> image = dir.ReadFile("volume.img");

  SourceVolume source;
  ASSERT_TRUE(source.OpenMedium(std::make_unique<MemoryVolume>(image), "volume").ok());
  const VolumeGeometry& geometry = source.detectedGeometry;
  const FileSystemReading whole = ReadFileSystemMap(*source.medium(), geometry, {0, geometry.lastSector});
  ASSERT_TRUE(whole.map.has_value()) << RefusalText(whole.refusal);
  ASSERT_EQ(whole.map->deletedNames.size(), 1u);
  const DeletedName& entry = whole.map->deletedNames.front();
  EXPECT_EQ(entry.name, "/note.pdf");
  EXPECT_EQ(entry.firstSector, sector);
  EXPECT_EQ(entry.heldData, pdf);
  EXPECT_EQ(entry.bytes, static_cast<int64_t>(pdf.size()));
  ASSERT_EQ(entry.runs.size(), 1u);
  EXPECT_LE(entry.runs.front().first, sector);
  EXPECT_GE(entry.runs.front().last, sector);
  EXPECT_TRUE(Taken(*whole.map, sector));  // the record is the table's, which is live

  const FileSystemReading past = ReadFileSystemMap(*source.medium(), geometry, {sector + 2, geometry.lastSector});
  ASSERT_TRUE(past.map.has_value());
  EXPECT_TRUE(past.map->deletedNames.empty());
}

// No folder lists ext's journal; it is the file system's own and is taken,
// with the live file, while the blocks a deleted file left are not.
TEST(FileSystemMapExt, JournalAndLiveFileOfARealExt4VolumeAreTakenAndADeletedFilesBlocksAreNot) {
  ScratchDir dir;
  dir.WriteFile("blob.xyz", SeededBytes(20000, 41));
  dir.WriteFile("gone.bin", SeededBytes(30000, 42));
  dir.RunOrFail("truncate -s 32M volume.img && mkfs.ext4 -q -b 4096 volume.img");
  dir.RunOrFail("debugfs -w -R 'write blob.xyz blob.xyz' volume.img && debugfs -w -R 'write gone.bin gone.bin' "
                "volume.img && debugfs -R 'blocks <8>' volume.img >journal.txt && debugfs -w -R 'rm gone.bin' "
                "volume.img");
  const std::vector<uint8_t> image = dir.ReadFile("volume.img");
  const std::vector<uint8_t> journalText = dir.ReadFile("journal.txt");
  const SectorNumber journalBlock = std::stoll(std::string(journalText.begin(), journalText.end()));

  SourceVolume source;
  ASSERT_TRUE(source.OpenMedium(std::make_unique<MemoryVolume>(image), "volume").ok());
  const VolumeGeometry& geometry = source.detectedGeometry;
  const FileSystemReading reading = ReadFileSystemMap(*source.medium(), geometry, {0, geometry.lastSector});
  ASSERT_TRUE(reading.map.has_value()) << RefusalText(reading.refusal);
  const FileSystemMap& map = *reading.map;
  EXPECT_EQ(map.kind, "ext4");
  const SectorNumber liveSector = SectorHolding(image, SeededBytes(20000, 41));
  const SectorNumber goneSector = SectorHolding(image, SeededBytes(30000, 42));
  ASSERT_GT(liveSector, 0);
  ASSERT_GT(goneSector, 0);
  EXPECT_TRUE(Taken(map, journalBlock * 8));
  EXPECT_TRUE(Taken(map, liveSector));
  EXPECT_FALSE(Taken(map, goneSector));
  ASSERT_EQ(map.deletedNames.size(), 1u);
  EXPECT_EQ(map.deletedNames.front().name, "/gone.bin");
  EXPECT_EQ(map.deletedNames.front().firstSector, goneSector);
  EXPECT_EQ(map.deletedNames.front().bytes, 30000);
}

}  // namespace
}  // namespace quenrift
