/*
 * Runs RunSurvey over small in-memory media, a sparse image and a real FAT image, and checks the
 * hits, claim map, alignment, target folder and prompts that come out. The Survey fixture builds a
 * plan with Plan and hands it to Run, which passes along the fixture's hits, flags, observer and
 * prompter. Those are shared by every Run in one test, so hits must be read before the next Run,
 * while recorded progress and prompts pile up. Control comes back in through Pump, where
 * SurveyRecorder can set the shared cancel flag in mid-survey. The parameterised suites derive
 * from the same fixture and vary the plan or the sector size.
 */
#include "engine/survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "carvers/format_table.h"
#include "carvers/png.h"
#include "engine/size_limit.h"
#include "engine/type_codes.h"
#include "helpers/recording_prompter.h"
#include "helpers/scratch_dir.h"
#include "helpers/test_medium.h"
#include "platform/posix_volume.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

// The mask decides what counts as found, not what becomes a hit: under it JPEG, PNG and directory
// sectors still enter the hit list, but the found count stays at the PDFs.
constexpr uint32_t kPdfKind = 0x100000;

const std::vector<uint8_t> kPdfStart = BytesOf("%PDF-1.4\n");
const std::vector<uint8_t> kJpegApp0Start = {0xFF, 0xD8, 0xFF, 0xE0};

struct Progress {
  SectorNumber current = 0;
  std::string percent;
  uint32_t found = 0;
  bool operator==(const Progress&) const = default;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// Progress; without it a failed comparison would print raw bytes.
void PrintTo(const Progress& progress, std::ostream* out) {
  *out << "{" << progress.current << ", " << progress.percent << ", " << progress.found << "}";
}

// Records what the walk dialog would show; can press Cancel at a chosen pump.
class SurveyRecorder : public RunObserver {
 public:
  void SurveyBegins(const std::string& sourceName) override { begun.push_back(sourceName); }
  void SurveyProgress(SectorNumber current, const std::string& percent, uint32_t found) override {
    progress.push_back({current, percent, found});
  }
  void SurveyEnds() override { ++ended; }
  void Pump() override {
    ++pumps;
    // pumps is raised before the comparison, so the first pump is number 1 and a cancelAtPump of 0
    // never matches.
    if (pumps == cancelAtPump) flags->cancelRequested = true;
  }

  std::vector<std::string> begun;
  std::vector<Progress> progress;
  int ended = 0;
  int pumps = 0;
  int cancelAtPump = 0;
  // Not owned; it must point at the flags given to RunSurvey before a pump reaches cancelAtPump,
  // or the cancel has nowhere to go.
  RunFlags* flags = nullptr;
};

class Survey : public testing::Test {
 protected:
  // The recorder gets the same flags object that Run passes on, so a cancel set in Pump is seen by
  // the running survey.
  Survey() { observer.flags = &flags; }

  // Where clusters begin is not known unless given, so that every sector is surveyed.
  ScanPlan Plan(SectorNumber first, SectorNumber last, uint32_t sectorsPerCluster = 1, int32_t clusterOffset = -1) {
    // The range includes both ends: {0, 63} is 64 sectors. A clusterOffset of -1 stands for an
    // unknown one.
    return {kPdfKind, target.path(), {first, last}, sectorsPerCluster, clusterOffset};
  }
  std::optional<SurveyResult> Run(SourceVolume& source, const ScanPlan& plan) {
    return RunSurvey(source, plan, hits, flags, observer, prompter, KnownFormats());
  }

  ScratchDir target;
  HitList hits;
  RunFlags flags;
  SurveyRecorder observer;
  RecordingPrompter prompter;
};

using Adjust = void (*)(ScanPlan&, const ScratchDir&);

struct CheckCase {
  const char* name;
  Adjust adjust;
  int expectedSlot;
};

class SurveyCheck : public Survey, public testing::WithParamInterface<CheckCase> {};

// Each case spoils a plan that would otherwise pass. The medium holds sectors 0 to 63, so an end
// of 64 is the smallest one out of range.
TEST_P(SurveyCheck, FailingCheckShowsItsTextAndLeavesEverythingAlone) {
  TestMedium medium(64);
  ScanPlan plan = Plan(0, 63);
  GetParam().adjust(plan, target);
  // A leftover hit that a refused run must not clear, since an accepted run empties the list
  // before it starts.
  hits = {{7, kTypePdf}};

  EXPECT_FALSE(Run(medium.source(), plan).has_value());

  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].textSlot, GetParam().expectedSlot);
  EXPECT_EQ(prompter.shown[0].captionSlot, kTextCaptionError);
  EXPECT_EQ(prompter.shown[0].buttons, PromptButtons::Ok);
  EXPECT_EQ(hits, (HitList{{7, kTypePdf}}));
  EXPECT_TRUE(observer.begun.empty());
  EXPECT_EQ(observer.pumps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    InOrder, SurveyCheck,
    testing::Values(
        // Each later check would fail too: only the first failure is shown.
        CheckCase{"NoFileKind",
                  [](ScanPlan& p, const ScratchDir&) {
                    // All three inputs are wrong here and the next case leaves two wrong, which
                    // together pin the order: file kind, then folder, then sector range.
                    p.fileKindMask = 0;
                    p.targetFolder = "";
                    p.sectors = {10, 9};
                  },
                  kTextSelectFileType},
        CheckCase{"EmptyFolder",
                  [](ScanPlan& p, const ScratchDir&) {
                    p.targetFolder = "";
                    p.sectors = {10, 9};
                  },
                  kTextSelectTargetFolder},
        CheckCase{"MissingFolder", [](ScanPlan& p, const ScratchDir& d) { p.targetFolder = d / "missing"; },
                  kTextSelectTargetFolder},
        CheckCase{"FolderIsAFile",
                  [](ScanPlan& p, const ScratchDir& d) {
                    // The path exists, so a check for mere existence would let it through; it has
                    // to be a directory.
                    d.WriteFile("plain", {1, 2, 3});
                    p.targetFolder = d / "plain";
                  },
                  kTextSelectTargetFolder},
        CheckCase{"NegativeStart", [](ScanPlan& p, const ScratchDir&) { p.sectors.first = -1; },
                  kTextInvalidSectorRange},
        CheckCase{"StartAfterEnd", [](ScanPlan& p, const ScratchDir&) { p.sectors = {10, 9}; },
                  kTextInvalidSectorRange},
        CheckCase{"EndPastLastSector", [](ScanPlan& p, const ScratchDir&) { p.sectors.last = 64; },
                  kTextInvalidSectorRange}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(Survey, TargetFolderOnTheSourceDeviceIsRefused) {
  uint64_t folderDevice = 0;
  ASSERT_TRUE(DeviceOfPath(target.path(), folderDevice));
  const std::vector<uint8_t> bytes(64 * 512);

  SourceVolume sameDevice;
  // The medium lives in memory but reports the device number of the target folder, which is what
  // the refusal goes by.
  sameDevice.OpenMedium(std::make_unique<MemoryVolume>(bytes), "sdz1", folderDevice);
  EXPECT_FALSE(Run(sameDevice, Plan(0, 63)).has_value());
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].textSlot, kTextTargetOnSource);
  EXPECT_EQ(prompter.shown[0].captionSlot, kTextCaptionError);

  SourceVolume otherDevice;
  otherDevice.OpenMedium(std::make_unique<MemoryVolume>(bytes), "sdz2", folderDevice + 1);
  EXPECT_TRUE(Run(otherDevice, Plan(0, 63)).has_value());
  // Still the one prompt from the refused run: the accepted one added none.
  EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST_F(Survey, AcceptedRunHandsOverAnEmptyClaimMapAndTheFolderWithItsSlash) {
  TestMedium medium(64);
  hits = {{1000, kTypePdf}};

  const std::optional<SurveyResult> result = Run(medium.source(), Plan(0, 63));

  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(prompter.shown.empty());
  // 64 sectors at one bit each fill two 32-bit words. The reach past the range adds nothing, as
  // the medium ends there.
  EXPECT_EQ(result->claims->Words(), std::vector<uint32_t>(2, 0));
  EXPECT_EQ(result->targetFolder, target.path() + "/");
  EXPECT_TRUE(hits.empty());  // the last run's hits are gone
  EXPECT_EQ(observer.begun, std::vector<std::string>{"memory"});
  EXPECT_EQ(observer.ended, 1);
  // The flag is also set after a survey that ran to its end, so it can't tell a cancelled run from
  // a finished one.
  EXPECT_TRUE(flags.cancelRequested);

  // A folder that already ends in a slash must not get a second one.
  ScanPlan withSlash = Plan(0, 63);
  withSlash.targetFolder += "/";
  const std::optional<SurveyResult> again = Run(medium.source(), withSlash);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->targetFolder, target.path() + "/");
}

// Scanning a few sectors of an 8 TiB source must not take memory for the
// whole source: the claim map covers the range and a carve's reach past it.
TEST_F(Survey, ClaimMapFollowsTheScanRangeOnAHugeSource) {
  ScratchDir scratch;
  // truncate makes a sparse file, so the 8 TiB take up next to no disk space.
  scratch.RunOrFail("truncate -s 8T huge.img");
  SourceVolume source;
  ASSERT_TRUE(source.OpenImage(scratch / "huge.img").ok());
  // 2^43 bytes in sectors of 512 give 2^34 sectors, so the last number no longer fits in 32 bits.
  ASSERT_EQ(source.activeGeometry.lastSector, (int64_t{8} << 40) / 512 - 1);

  const std::optional<SurveyResult> result = Run(source, Plan(5000000, 5001000));

  ASSERT_TRUE(result.has_value());
  const size_t reachSectors = kLargestCarvedFile / 512 + 1 + source.activeGeometry.sectorsPerCluster;
  // 5000000 to 5001000 are 1001 sectors with both ends counted; adding 31 rounds the division up
  // to whole words.
  EXPECT_EQ(result->claims->Words().size(), (1001 + reachSectors + 31) / 32);
  // One bit for each of the 2^34 sectors would take 2 GiB.
  EXPECT_LT(result->claims->Words().size() * sizeof(uint32_t), size_t{64} << 10);
  result->claims->SetClaim(5000000);
  // The highest sector the map covers: first sector + 1001 + reachSectors - 1.
  result->claims->SetClaim(5001000 + reachSectors);
  EXPECT_TRUE(result->claims->IsClaimed(5000000));
  EXPECT_TRUE(result->claims->IsClaimed(5001000 + reachSectors)) << "a carve from the last sector stays claimed";
  EXPECT_FALSE(result->claims->IsClaimed(4999999));
}

TEST_F(Survey, TheClusterLayoutIsThePlans) {
  TestMedium medium(64);
  ASSERT_TRUE(Run(medium.source(), Plan(0, 63, 8, 2)).has_value());
  EXPECT_EQ(medium.source().activeGeometry.sectorsPerCluster, 8u);
  EXPECT_EQ(medium.source().activeGeometry.alignOffset, 2);
}

class SurveyAlignment : public Survey, public testing::WithParamInterface<int32_t> {};

// Only the first sector of each cluster is read when the alignment is known.
// An offset found for larger clusters than the list now gives (10 with 8
// sectors per cluster) still selects the sectors with its remainder.
TEST_P(SurveyAlignment, OnlyClusterStartsAreSurveyed) {
  // Three clusters of eight, with a PDF start in every sector, so a sector surveyed by mistake
  // would show up as an extra hit.
  TestMedium medium(24);
  for (SectorNumber sector = 0; sector < 24; ++sector) medium.Place(sector, kPdfStart);

  const std::optional<SurveyResult> result = Run(medium.source(), Plan(0, 23, 8, GetParam()));

  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(hits, (HitList{{2, kTypePdf}, {10, kTypePdf}, {18, kTypePdf}}));
  // The offset comes back as the plan gave it: 10 stays 10, though sectors are chosen by 10 % 8 =
  // 2.
  EXPECT_EQ(result->clusterAlignment, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Offsets, SurveyAlignment, testing::Values(2, 10));

TEST_F(Survey, OneSectorRangeSurveysThatSectorAtZeroPercent) {
  TestMedium medium(16);
  medium.Place(4, kPdfStart);
  // The neighbours are PDF starts too, so running one sector over either end would add a hit.
  medium.Place(5, kPdfStart);
  medium.Place(6, kPdfStart);

  ASSERT_TRUE(Run(medium.source(), Plan(5, 5)).has_value());

  EXPECT_EQ(hits, (HitList{{5, kTypePdf}}));
  EXPECT_EQ(observer.progress, (std::vector<Progress>{{5, "0.00%", 1}}));
}

TEST_F(Survey, ReportsEveryHitAndEvery256thQuietSector) {
  TestMedium medium(600);
  medium.Place(100, kPdfStart);
  medium.Place(300, kJpegApp0Start);

  ASSERT_TRUE(Run(medium.source(), Plan(0, 599)).has_value());

  // The quiet count runs on across hits: the 256th quiet sector is sector
  // 256, the 512th (after a second hit) sector 513.
  EXPECT_EQ(observer.progress, (std::vector<Progress>{{100, "16.66%", 1},
                                                       {256, "42.66%", 1},
                                                       {300, "50.00%", 1},
                                                       {513, "85.50%", 1}}));
  // One pump as the survey begins, then one with each progress report. Percentages are cut, not
  // rounded: 100 of 600 sectors is 16.66%. No closing report follows sector 513, as only 86 quiet
  // sectors remain.
  EXPECT_EQ(observer.pumps, 1 + 4);
}

TEST_F(Survey, VoteSettlesTheAlignmentAndDropsHitsOffIt) {
  TestMedium medium(32);
  // With eight sectors to a cluster the remainders are 3, 0 and 0, so 0 wins by two to one and the
  // hit on sector 3 goes.
  for (SectorNumber sector : {3, 8, 16}) medium.Place(sector, kJpegApp0Start);

  const std::optional<SurveyResult> result = Run(medium.source(), Plan(0, 31, 8));

  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->clusterAlignment, 0);
  EXPECT_EQ(hits, (HitList{{8, kTypeJpegApp}, {16, kTypeJpegApp}}));
}

TEST_F(Survey, UnreadableSectorsAreReadDirectlyOrSkipped) {
  TestMedium medium(256);
  for (SectorNumber sector : {10, 20, 150}) medium.Place(sector, kPdfStart);
  // Every 64 KiB window that begins at or before sector 20 holds the bad
  // sector, so sectors 0 to 19 can be had only by reading them alone.
  medium.volume().FailBytes(20 * 512, 20 * 512 + 511);

  ASSERT_TRUE(Run(medium.source(), Plan(0, 255)).has_value());

  // Sector 20 held a PDF start but can't be read, so it is left out; 150 shows that the survey
  // carries on beyond it.
  EXPECT_EQ(hits, (HitList{{10, kTypePdf}, {150, kTypePdf}}));
}

TEST_F(Survey, CancelEndsTheSurveyWithTheHitsFoundSoFar) {
  TestMedium medium(16);
  for (SectorNumber sector : {3, 7, 9}) medium.Place(sector, kPdfStart);
  // Pump 2 comes with the report of the hit on sector 3; 16 sectors are too few for a quiet
  // report. That hit is already in the list when the cancel is seen.
  observer.cancelAtPump = 2;  // the first pump after the survey began

  const std::optional<SurveyResult> result = Run(medium.source(), Plan(0, 15));

  ASSERT_TRUE(result.has_value());
  EXPECT_NE(result->claims, nullptr);
  EXPECT_EQ(hits, (HitList{{3, kTypePdf}}));
  EXPECT_TRUE(flags.cancelRequested);
  EXPECT_EQ(observer.ended, 1);
}

TEST_F(Survey, CancelLeftFromAnEarlierLoopDoesNotStopANewSurvey) {
  TestMedium medium(16);
  for (SectorNumber sector : {3, 7, 9}) medium.Place(sector, kPdfStart);
  // The survey has to clear the flag before its walk, or it would stop at once with no hits or
  // just the first.
  flags.cancelRequested = true;

  ASSERT_TRUE(Run(medium.source(), Plan(0, 15)).has_value());

  EXPECT_EQ(hits, (HitList{{3, kTypePdf}, {7, kTypePdf}, {9, kTypePdf}}));
}

class SurveySectorSize : public Survey, public testing::WithParamInterface<uint32_t> {};

// The sector buffer follows the sector size; below 512 bytes the classifier
// sees zeros past the sector, never the next sector's bytes.
TEST_P(SurveySectorSize, SectorsOfEverySizeAreClassifiedWhole) {
  const uint32_t bytesPerSector = GetParam();
  TestMedium medium(16, 1, bytesPerSector);
  // Bytes other than zero everywhere else: with 256-byte sectors, a classifier buffer that ran
  // into sector 7 would see 0xFF after the directory entry instead of zeros.
  std::fill(medium.bytes().begin(), medium.bytes().end(), 0xFF);
  std::vector<uint8_t> directory(std::min<size_t>(bytesPerSector, 512), 0);
  // A FAT entry for the directory itself: the name padded to 11 bytes, then the directory
  // attribute 0x10 at byte 11.
  const std::string dot = ".          \x10";
  std::copy(dot.begin(), dot.end(), directory.begin());
  // The date is little-endian 0x2821: year 20 counted from 1980, month 1, day 1.
  directory[24] = 0x21;  // written on 1 January 2000
  directory[25] = 0x28;
  medium.Place(4, kPdfStart);
  medium.Place(6, directory);

  ASSERT_TRUE(Run(medium.source(), Plan(0, 15)).has_value());

  EXPECT_EQ(hits, (HitList{{4, kTypePdf}, {6, kTypeFatDirectory}}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SurveySectorSize, testing::Values(256u, 512u, 2048u, 4096u));

// The sector of image whose bytes begin with prefix, or -1.
SectorNumber SectorStartingWith(const std::vector<uint8_t>& image, const std::vector<uint8_t>& prefix) {
  // The bound keeps the comparison inside the image, and a step of 512 looks at sector starts
  // only, so text in mid-sector is no match.
  for (size_t at = 0; at + prefix.size() <= image.size(); at += 512) {
    if (std::equal(prefix.begin(), prefix.end(), image.begin() + static_cast<std::ptrdiff_t>(at))) {
      return static_cast<SectorNumber>(at / 512);
    }
  }
  return -1;
}

// The sector of image holding a directory entry with this short name, or -1.
SectorNumber SectorWithEntry(const std::vector<uint8_t>& image, const std::string& shortName) {
  // Directory entries are 32 bytes long and open with the 11-byte name. An entry at byte 1056
  // gives sector 1056 / 512 = 2.
  for (size_t at = 0; at + 11 <= image.size(); at += 32) {
    if (std::equal(shortName.begin(), shortName.end(), image.begin() + static_cast<std::ptrdiff_t>(at))) {
      return static_cast<SectorNumber>(at / 512);
    }
  }
  return -1;
}

TEST_F(Survey, RealFatVolumeYieldsItsDirectoriesAndFiles) {
  ScratchDir work;
  const std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
  work.WriteFile("doc.pdf", BytesOf(pdf));
  // -C creates the image at 1024 blocks of 1 KiB; -s 1 makes each cluster one sector, so the
  // PHOTOS directory takes up a single sector.
  work.RunOrFail("mkfs.vfat -C -s 1 -S 512 disk.img 1024");
  work.RunOrFail("convert -size 8x8 xc:red pic.png");
  work.RunOrFail("mcopy -i disk.img doc.pdf ::DOC.PDF && mmd -i disk.img ::PHOTOS && "
                 "mcopy -i disk.img pic.png ::PHOTOS/PIC.PNG");
  const std::vector<uint8_t> image = work.ReadFile("disk.img");
  const SectorNumber pdfSector = SectorStartingWith(image, BytesOf(pdf));
  const SectorNumber pngSector = SectorStartingWith(image, work.ReadFile("pic.png"));
  // Short names are stored without the dot, padded with spaces to 8 + 3 characters.
  const SectorNumber rootSector = SectorWithEntry(image, "DOC     PDF");
  const SectorNumber photosSector = SectorWithEntry(image, "PIC     PNG");
  // Both lookups give -1 when nothing is found, so the smallest of the four shows whether one
  // failed.
  ASSERT_GE(std::min({pdfSector, pngSector, rootSector, photosSector}), 0);

  SourceVolume source;
  ASSERT_TRUE(source.OpenImage(work / "disk.img").ok());
  const VolumeGeometry& geometry = source.activeGeometry;
  const std::optional<SurveyResult> result =
      Run(source, Plan(0, geometry.lastSector, geometry.sectorsPerCluster, geometry.alignOffset));

  ASSERT_TRUE(result.has_value());
  HitList expected = {{pdfSector, kTypePdf},
                      {pngSector, kTypePng},
                      {rootSector, kTypeFatDirectory},
                      {photosSector, kTypeFatDirectory}};
  // Hits come in sector order, while the places mkfs and mcopy choose are not fixed here.
  std::sort(expected.begin(), expected.end(),
            [](const HitRecord& a, const HitRecord& b) { return a.sector < b.sector; });
  EXPECT_EQ(hits, expected);
  ASSERT_FALSE(observer.progress.empty());
  // Four hits but a count of 1, as the plan selects PDFs alone.
  EXPECT_EQ(observer.progress.back().found, 1u);
}

}  // namespace
}  // namespace quenrift
