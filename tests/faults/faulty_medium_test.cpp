// Bad sectors and a medium pulled out during a run, through the real survey,
// carving pass and backup: the run always completes, unreadable sectors are
// skipped by the survey and written as zeros (and counted) by the backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "carvers/format_table.h"
#include "carvers/pdf.h"
#include "engine/read_faults.h"
#include "engine/rescue_run.h"
#include "engine/type_codes.h"
#include "helpers/pdf_maker.h"
#include "helpers/recording_prompter.h"
#include "helpers/scratch_dir.h"
#include "helpers/test_medium.h"
#include "source/image_backup.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPdfKind = 0x100000;
constexpr SectorNumber kMediumSectors = 400;

// Three PDFs and the start of a JPEG, at fixed sectors of a 400-sector medium.
struct PlacedFiles {
  std::map<SectorNumber, std::vector<uint8_t>> pdfs;
  SectorNumber jpeg = 200;
};

PlacedFiles PlaceFiles(TestMedium& medium) {
  PlacedFiles placed;
  uint32_t seed = 1;
  for (const SectorNumber sector : {SectorNumber{10}, SectorNumber{100}, SectorNumber{300}}) {
    placed.pdfs[sector] = MakeSimplePdf(seed++, 8000);
    medium.Place(sector, placed.pdfs[sector]);
  }
  medium.Place(placed.jpeg, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10});
  return placed;
}

void FailSector(TestMedium& medium, SectorNumber sector) { medium.volume().FailBytes(sector * 512, sector * 512 + 511); }

// Pulls the medium out once a chosen point of the run is reached.
class VanishingObserver : public RunObserver {
 public:
  explicit VanishingObserver(MemoryVolume& volume) : volume_(volume) {}

  void SurveyProgress(SectorNumber current, const std::string&, uint32_t) override {
    if (vanishAtSurveySector && current >= *vanishAtSurveySector) volume_.Vanish();
  }
  void PdfWritten(const std::string& path, SectorNumber, int64_t, const std::vector<SectorRun>&) override {
    written.push_back(path);
    if (vanishAfterFirstPdf) volume_.Vanish();
  }
  void PdfWriteFailed(const std::string& path, const std::string&) override { writeFailed.push_back(path); }
  void RunEnds(uint32_t) override { ++runsEnded; }

  std::optional<SectorNumber> vanishAtSurveySector;
  bool vanishAfterFirstPdf = false;
  std::vector<std::string> written;
  std::vector<std::string> writeFailed;
  int runsEnded = 0;

 private:
  MemoryVolume& volume_;
};

std::map<std::string, std::vector<uint8_t>> FolderContents(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    contents[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  return contents;
}

struct RescueFault {
  const char* name;
  std::vector<SectorNumber> unreadable;
  std::optional<SectorNumber> vanishAtSurveySector;
  bool vanishAfterFirstPdf = false;
  std::vector<HitRecord> hits;                // what the survey found
  std::vector<SectorNumber> pdfsWritten;      // first sectors of the PDFs in the target folder
};

class RescueOnFaultyMedium : public testing::TestWithParam<RescueFault> {};

TEST_P(RescueOnFaultyMedium, CompletesWithWhatCouldBeRead) {
  const RescueFault& fault = GetParam();
  TestMedium medium(kMediumSectors);
  const PlacedFiles placed = PlaceFiles(medium);
  for (const SectorNumber sector : fault.unreadable) FailSector(medium, sector);
  VanishingObserver observer(medium.volume());
  observer.vanishAtSurveySector = fault.vanishAtSurveySector;
  observer.vanishAfterFirstPdf = fault.vanishAfterFirstPdf;
  ScratchDir target;
  HitList hits;
  RunFlags flags;
  RecordingPrompter prompter;

  const ScanPlan plan{kPdfKind, target.path(), {0, kMediumSectors - 1}, 1, 0};
  const std::optional<uint32_t> rescued = RunRescue(medium.source(), plan, hits, flags, observer, prompter,
                                                    KnownFormats());

  ASSERT_TRUE(rescued.has_value());
  EXPECT_EQ(observer.runsEnded, 1);
  EXPECT_TRUE(prompter.shown.empty());
  EXPECT_EQ(hits, fault.hits);
  std::map<std::string, std::vector<uint8_t>> expected;
  for (const SectorNumber sector : fault.pdfsWritten) expected[PdfFileName(sector * 512)] = placed.pdfs.at(sector);
  EXPECT_EQ(FolderContents(target.path()), expected);
  EXPECT_EQ(*rescued, fault.pdfsWritten.size());
  EXPECT_EQ(observer.written.size(), fault.pdfsWritten.size());
  EXPECT_TRUE(observer.writeFailed.empty());
}

const HitRecord kPdfAt10{10, kTypePdf};
const HitRecord kPdfAt100{100, kTypePdf};
const HitRecord kJpegAt200{200, kTypeJpegApp};
const HitRecord kPdfAt300{300, kTypePdf};

INSTANTIATE_TEST_SUITE_P(
    Faults, RescueOnFaultyMedium,
    testing::Values(
        RescueFault{"Healthy", {}, {}, false, {kPdfAt10, kPdfAt100, kJpegAt200, kPdfAt300}, {10, 100, 300}},
        // The survey skips the bad sectors (two of them file starts) and
        // finds the starts beside them in the same read window.
        RescueFault{"BadFileStartsAreSkipped", {100, 200, 201}, {}, false, {kPdfAt10, kPdfAt300}, {10, 300}},
        // A bad sector inside a PDF fails its carving; the others come back.
        RescueFault{"BadSectorInsideAPdf", {105}, {}, false, {kPdfAt10, kPdfAt100, kJpegAt200, kPdfAt300}, {10, 300}},
        // Pulled out as the survey reports the hit at sector 200: the hits so
        // far are kept (and the sectors the read window still held), but
        // nothing can be carved any more.
        RescueFault{"VanishesDuringTheSurvey", {}, SectorNumber{200}, false, {kPdfAt10, kPdfAt100, kJpegAt200}, {}},
        // Pulled out after the last PDF on the medium (carved first) was written.
        RescueFault{"VanishesDuringTheCarvingPass", {}, {}, true, {kPdfAt10, kPdfAt100, kJpegAt200, kPdfAt300},
                    {300}}),
    [](const testing::TestParamInfo<RescueFault>& info) { return std::string(info.param.name); });

struct ReadFaultCase {
  const char* name;
  std::vector<SectorNumber> unreadable;
  SectorNumber lastScanned;
  std::optional<int64_t> shrinkToBytes;  // the medium is cut to this at the first survey report
  int64_t count;
  std::vector<SectorRun> ranges;
  std::optional<SectorNumber> endedAt;
};

// Remembers the read faults the run tells; can cut the medium short.
class ReadFaultObserver : public RunObserver {
 public:
  ReadFaultObserver(MemoryVolume& volume, std::optional<int64_t> shrinkToBytes)
      : volume_(volume), shrinkToBytes_(shrinkToBytes) {}
  void SurveyProgress(SectorNumber, const std::string&, uint32_t) override {
    if (shrinkToBytes_) volume_.Bytes().resize(static_cast<size_t>(*shrinkToBytes_));
  }
  void SourceReadFaults(const ReadFaults& told) override {
    faults = told;
    ++told_;
  }
  void RunEnds(uint32_t) override { toldBeforeTheEnd = told_ == 1; }

  ReadFaults faults;
  bool toldBeforeTheEnd = false;

 private:
  MemoryVolume& volume_;
  std::optional<int64_t> shrinkToBytes_;
  int told_ = 0;
};

class ReadFaultsOfARun : public testing::TestWithParam<ReadFaultCase> {};

TEST_P(ReadFaultsOfARun, AreCountedOnceWithWhereTheyLie) {
  const ReadFaultCase& c = GetParam();
  TestMedium medium(kMediumSectors);
  PlaceFiles(medium);
  for (const SectorNumber sector : c.unreadable) FailSector(medium, sector);
  ReadFaultObserver observer(medium.volume(), c.shrinkToBytes);
  ScratchDir target;
  HitList hits;
  RunFlags flags;
  RecordingPrompter prompter;
  const ScanPlan plan{kPdfKind, target.path(), {0, c.lastScanned}, 1, 0};

  ASSERT_TRUE(RunRescue(medium.source(), plan, hits, flags, observer, prompter,
                        KnownFormats())
                  .has_value());

  EXPECT_TRUE(observer.toldBeforeTheEnd);
  EXPECT_EQ(observer.faults.count(), c.count);
  EXPECT_EQ(observer.faults.FirstRanges(), c.ranges);
  EXPECT_EQ(observer.faults.endedAt, c.endedAt);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFaultsOfARun,
    testing::Values(
        ReadFaultCase{"Healthy", {}, kMediumSectors - 1, {}, 0, {}, {}},
        // The carver tries the bad first sector of the PDF at 100 again: still counted once.
        ReadFaultCase{"SurveyedSectorsCountOnce", {100, 105, 200, 201}, kMediumSectors - 1, {}, 4,
                      {{100, 100}, {105, 105}, {200, 201}}, {}},
        // The PDF at 10 runs past the scanned range into a bad sector only the carver reads.
        ReadFaultCase{"CarverCountsSectorsPastTheRange", {20}, 12, {}, 1, {{20, 20}}, {}},
        ReadFaultCase{"MediumThatShrinks", {}, kMediumSectors - 1, 150 * 512 + 100, kMediumSectors - 150,
                      {{150, kMediumSectors - 1}}, SectorNumber{150}}),
    [](const testing::TestParamInfo<ReadFaultCase>& info) { return std::string(info.param.name); });

struct BackupFault {
  const char* name;
  std::vector<SectorNumber> unreadable;
  std::optional<SectorNumber> vanishAt;  // the medium goes before the batch starting here
};

// Pulls the medium out before the batch that starts at a chosen sector.
class VanishingBackupObserver : public BackupObserver {
 public:
  VanishingBackupObserver(MemoryVolume& volume, std::optional<SectorNumber> vanishAt)
      : volume_(volume), vanishAt_(vanishAt) {}
  void BackupProgress(const BackupStatus& status) override {
    if (vanishAt_ && status.current >= *vanishAt_) volume_.Vanish();
  }

 private:
  MemoryVolume& volume_;
  std::optional<SectorNumber> vanishAt_;
};

class BackupOfFaultyMedium : public testing::TestWithParam<BackupFault> {};

TEST_P(BackupOfFaultyMedium, WritesZerosForUnreadableSectorsAndCountsThem) {
  const BackupFault& fault = GetParam();
  TestMedium medium(kMediumSectors);
  PlaceFiles(medium);
  const std::vector<uint8_t> original = medium.bytes();
  for (const SectorNumber sector : fault.unreadable) FailSector(medium, sector);
  VanishingBackupObserver observer(medium.volume(), fault.vanishAt);
  RecordingPrompter prompter;
  ScratchDir folder;
  bool cancelRequested = false;

  const BackupOutcome outcome = RunImageBackup(medium.source(), {0, kMediumSectors - 1}, folder / "copy.img",
                                               cancelRequested, observer, prompter);

  std::vector<uint8_t> expected = original;
  int64_t zeroed = 0;
  for (SectorNumber sector = 0; sector < kMediumSectors; ++sector) {
    const bool bad = std::find(fault.unreadable.begin(), fault.unreadable.end(), sector) != fault.unreadable.end();
    if (!bad && !(fault.vanishAt && sector >= *fault.vanishAt)) continue;
    std::fill_n(expected.begin() + sector * 512, 512, uint8_t{0});
    ++zeroed;
  }
  EXPECT_EQ(outcome.end, BackupEnd::Finished);
  EXPECT_EQ(outcome.unreadable, zeroed);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].textSlot, kTextFinishedWithBadSectors);
  const std::vector<uint8_t> image = folder.ReadFile("copy.img");
  ASSERT_EQ(image.size(), original.size()) << "the image keeps every sector at its place";
  EXPECT_TRUE(image == expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, BackupOfFaultyMedium,
                         testing::Values(
                             // The first, a middle and the last sector of a 128-sector batch, and two neighbours.
                             BackupFault{"BadSectors", {0, 130, 255, 256, 399}, {}},
                             // Pulled out between two batches: the rest of the image is zeros.
                             BackupFault{"VanishesBetweenBatches", {}, SectorNumber{256}},
                             BackupFault{"BadSectorThenVanishes", {7}, SectorNumber{128}}),
                         [](const testing::TestParamInfo<BackupFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenrift
