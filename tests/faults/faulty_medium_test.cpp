// Bad sectors, weak sectors and a medium pulled out during a run, through the
// real survey, carving pass, check and backup: the run always completes, a
// read that fails is tried again, and a sector that stays unreadable is read
// as zeros, counted once, and carried into the file it falls in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "carvers/format_table.h"
#include "carvers/pdf.h"
#include "engine/rescue_run.h"
#include "engine/type_codes.h"
#include "helpers/pdf_maker.h"
#include "helpers/recording_prompter.h"
#include "helpers/scratch_dir.h"
#include "helpers/split_pdf_volume.h"
#include "helpers/test_medium.h"
#include "rebuild/pdf_rebuild_stage.h"
#include "source/image_backup.h"
#include "source/read_faults.h"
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

// A file's bytes as read from a medium on which the sectors listed stay
// unreadable: zeros where they fall in it.
std::vector<uint8_t> WithZeros(std::vector<uint8_t> bytes, SectorNumber first,
                               const std::vector<SectorNumber>& unreadable) {
  for (const SectorNumber sector : unreadable) {
    const int64_t at = (sector - first) * 512;
    if (at < 0 || at >= static_cast<int64_t>(bytes.size())) continue;
    std::fill(bytes.begin() + at, bytes.begin() + std::min<int64_t>(at + 512, static_cast<int64_t>(bytes.size())),
              uint8_t{0});
  }
  return bytes;
}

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
  for (const SectorNumber sector : fault.pdfsWritten) {
    expected[PdfFileName(sector * 512)] = WithZeros(placed.pdfs.at(sector), sector, fault.unreadable);
  }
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
        // A bad sector inside a PDF is part of it as zeros: all three come back.
        RescueFault{"BadSectorInsideAPdf", {105}, {}, false, {kPdfAt10, kPdfAt100, kJpegAt200, kPdfAt300},
                    {10, 100, 300}},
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
  bool firstReadFails = false;           // every read at an offset fails the first time
  uint32_t failPercent = 0;              // reads fail at random, from a fixed seed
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
  if (fault.firstReadFails) medium.volume().FailFirstReadAtEachOffset();
  if (fault.failPercent > 0) medium.volume().FailAtRandom(fault.failPercent, 2026);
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
  EXPECT_EQ(prompter.shown[0].textSlot, zeroed > 0 ? kTextFinishedWithBadSectors : kTextFinished);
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
                             BackupFault{"BadSectorThenVanishes", {7}, SectorNumber{128}},
                             // Reads that fail and succeed when tried again: a whole copy.
                             BackupFault{"WeakSectorsFirstReadFails", {}, {}, true, 0},
                             BackupFault{"WeakSectorsThreePercentFail", {}, {}, false, 3},
                             BackupFault{"BadAndWeakSectors", {0, 130}, {}, false, 3}),
                         [](const testing::TestParamInfo<BackupFault>& info) { return std::string(info.param.name); });

// Three real PDFs (Ghostscript) on a medium: end to end on a raw image, or
// copied to a FAT32 volume of 2-sector clusters (the fewest sectors a FAT32
// volume of under 128 MiB may have) and deleted there (mkfs.vfat, mcopy, mdel).
enum class Layout { Raw, Fat32 };

struct ThreePdfs {
  std::vector<uint8_t> image;
  std::vector<std::vector<uint8_t>> pdfs;
  std::vector<SectorNumber> starts;  // where each begins on the image
};

ThreePdfs MakeThreePdfs(const ScratchDir& dir, Layout layout) {
  ThreePdfs made;
  for (uint32_t seed = 1; seed <= 3; ++seed) made.pdfs.push_back(MakeRealPdf(dir.path(), seed, 2, 4000));
  if (layout == Layout::Raw) {
    made.image.resize(64 * 512);
    for (const std::vector<uint8_t>& pdf : made.pdfs) {
      made.image.insert(made.image.end(), pdf.begin(), pdf.end());
      made.image.resize((made.image.size() + 511) / 512 * 512);
    }
    made.image.resize(made.image.size() + 64 * 512);
  } else {
    for (size_t i = 0; i < made.pdfs.size(); ++i) dir.WriteFile("paper" + std::to_string(i + 1) + ".pdf", made.pdfs[i]);
    dir.RunOrFail("mkfs.vfat -F 32 -s 2 -C volume.img 70000 >/dev/null 2>&1 && "
                  "mcopy -i volume.img paper1.pdf paper2.pdf paper3.pdf ::/ && "
                  "mdel -i volume.img ::/paper1.pdf ::/paper2.pdf ::/paper3.pdf");
    made.image = dir.ReadFile("volume.img");
  }
  for (const std::vector<uint8_t>& pdf : made.pdfs) made.starts.push_back(SectorHolding(made.image, pdf));
  return made;
}

// What a rescue with the check and the rebuild told.
class CheckedRunObserver : public RunObserver {
 public:
  void PdfChecked(const CheckedPdf& pdf) override { checked.emplace(pdf.firstSector, pdf); }
  void SourceReadFaults(const ReadFaults& told) override { faults = told; }

  std::map<SectorNumber, CheckedPdf> checked;
  ReadFaults faults;
};

// Opens the image as the source, lets weaken make some of its reads fail, and
// rescues PDFs from it with the check and the rebuild, as the command line does.
template <typename Weaken>
CheckedRunObserver RescueChecked(const std::vector<uint8_t>& image, const std::string& target, Weaken weaken) {
  SourceVolume source;
  auto volume = std::make_unique<MemoryVolume>(image);
  weaken(*volume);
  EXPECT_TRUE(source.OpenMedium(std::move(volume), "volume.img").ok());
  const VolumeGeometry& geometry = source.detectedGeometry;
  const ScanPlan plan{kPdfKind, target, {0, geometry.lastSector}, geometry.sectorsPerCluster, geometry.alignOffset};
  CheckedRunObserver observer;
  HitList hits;
  RunFlags flags;
  RecordingPrompter prompter;
  PdfRebuildStage stage(true);
  EXPECT_TRUE(RunRescue(source, plan, hits, flags, observer, prompter, KnownFormats(), &stage).has_value());
  return observer;
}

class UnreadableSectorInAPdf : public testing::TestWithParam<Layout> {};

TEST_P(UnreadableSectorInAPdf, IsWrittenDamagedNamingTheSectorAndTheOthersStayIntact) {
  ScratchDir dir;
  ScratchDir target;
  const ThreePdfs made = MakeThreePdfs(dir, GetParam());
  ASSERT_EQ(std::count(made.starts.begin(), made.starts.end(), -1), 0);
  // The second sector of one of the second PDF's clusters: on FAT the survey
  // reads only first sectors of clusters, so only the read window meets it.
  const SectorNumber bad = made.starts[1] + 5;
  // Four sectors of free space past the last PDF fail as well, whole
  // clusters on FAT32.
  const SectorNumber deadCluster = made.starts[2] + (static_cast<SectorNumber>(made.pdfs[2].size()) / 512 + 12) / 4 * 4;

  const CheckedRunObserver observer = RescueChecked(made.image, target.path(), [&](MemoryVolume& medium) {
    medium.FailBytes(bad * 512, bad * 512 + 511);
    medium.FailBytes(deadCluster * 512, (deadCluster + 4) * 512 - 1);
  });

  EXPECT_EQ(observer.faults.count(), 5) << "each sector counted once, not once a cluster";
  EXPECT_EQ(observer.faults.FirstRanges(), (std::vector<SectorRun>{{bad, bad}, {deadCluster, deadCluster + 3}}));
  ASSERT_EQ(observer.checked.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const SectorNumber start = made.starts[i];
    const CheckedPdf& pdf = observer.checked.at(start);
    const std::vector<uint8_t> written = ReadWholeFile(target / PdfFileName(start * 512));
    if (i != 1) {
      EXPECT_TRUE(written == made.pdfs[i]) << i;
      EXPECT_EQ(pdf.state, PdfState::Intact) << i;
      continue;
    }
    EXPECT_TRUE(written == WithZeros(made.pdfs[1], start, {bad})) << "written with zeros for the bad sector";
    EXPECT_EQ(pdf.state, PdfState::Damaged);
    EXPECT_EQ(pdf.unreadable, (std::vector<SectorRun>{{bad, bad}}));
    EXPECT_NE(pdf.reason.find(std::to_string(bad)), std::string::npos) << pdf.reason;
    EXPECT_FALSE(pdf.holes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableSectorInAPdf, testing::Values(Layout::Raw, Layout::Fat32),
                         [](const testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param == Layout::Raw ? "Raw" : "Fat32");
                         });

struct Weakness {
  const char* name;
  Layout layout;
  bool firstReadFails;   // every read at an offset fails the first time
  uint32_t failPercent;  // or reads fail at random, from a fixed seed
};

class WeakMedium : public testing::TestWithParam<Weakness> {};

TEST_P(WeakMedium, ReadsThatFailAndSucceedWhenTriedAgainLoseNoByte) {
  const Weakness& weakness = GetParam();
  ScratchDir dir;
  ScratchDir target;
  const ThreePdfs made = MakeThreePdfs(dir, weakness.layout);

  const CheckedRunObserver observer = RescueChecked(made.image, target.path(), [&](MemoryVolume& medium) {
    if (weakness.firstReadFails) medium.FailFirstReadAtEachOffset();
    if (weakness.failPercent > 0) medium.FailAtRandom(weakness.failPercent, 2026);
  });

  EXPECT_EQ(observer.faults.count(), 0);
  ASSERT_EQ(observer.checked.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const SectorNumber start = made.starts[i];
    EXPECT_TRUE(ReadWholeFile(target / PdfFileName(start * 512)) == made.pdfs[i]) << i;
    EXPECT_EQ(observer.checked.at(start).state, PdfState::Intact) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, WeakMedium,
                         testing::Values(Weakness{"RawFirstReadFails", Layout::Raw, true, 0},
                                         Weakness{"RawThreePercentFail", Layout::Raw, false, 3},
                                         Weakness{"Fat32FirstReadFails", Layout::Fat32, true, 0},
                                         Weakness{"Fat32ThreePercentFail", Layout::Fat32, false, 3}),
                         [](const testing::TestParamInfo<Weakness>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenrift
