#include "rebuild/pdf_rebuild_stage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "carvers/pdf.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "helpers/test_medium.h"
#include "platform/sleep.h"

namespace quenrift {
namespace {

class CheckRecorder : public RunObserver {
 public:
  void PdfChecked(const CheckedPdf& pdf) override { checked.push_back(pdf); }
  void CheckEnds(const PdfStateCounts& counts) override { ended = counts; }
  void CheckProgress(uint32_t done, uint32_t pdfs, SectorNumber) override { progress.emplace_back(done, pdfs); }
  void PdfWriteFailed(const std::string& path, const std::string& /*reason*/) override { failed.push_back(path); }
  void Pump() override { ++pumps; }

  std::vector<CheckedPdf> checked;
  std::vector<std::string> failed;
  std::optional<PdfStateCounts> ended;
  std::vector<std::pair<uint32_t, uint32_t>> progress;  // PDFs checked of all, as told
  int pumps = 0;
};

// A medium with a PDF in two pieces: sectors 4 to 4+a-1, then stale random
// bytes, then the rest.
class RebuildStage : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = MakeRealPdf(dir.path(), 9, 2, 15000);
    const size_t cut = pdf.size() / 2 / 512 * 512;
    headSectors = static_cast<SectorNumber>(cut / 512);
    tailSectors = static_cast<SectorNumber>((pdf.size() - cut + 511) / 512);
    medium.Place(4, {pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(cut)});
    medium.Place(4 + headSectors, SeededBytes(6 * 512, 3));
    medium.Place(tailStart(), {pdf.begin() + static_cast<std::ptrdiff_t>(cut), pdf.end()});
    folder = dir.path() + "/out/";
    dir.RunOrFail("mkdir out");
  }
  SectorNumber tailStart() const { return 4 + headSectors + 6; }
  std::string Path() const { return folder + PdfFileName(4 * 512); }

  // Carves the PDF at sector 4 and runs the stage after it.
  void CarveAndCheck(bool rebuild, RunFlags& flags) {
    CarvingRun run{medium.source(), medium.claims(), 0, recorder, folder, 0};
    CarvePdf(run, 4 * 512);
    ASSERT_EQ(run.written.size(), 1u);
    carveClaims = medium.claims();
    PdfRebuildStage(rebuild).Run(run, flags);
  }

  ScratchDir dir;
  TestMedium medium{400};
  CheckRecorder recorder;
  std::vector<uint8_t> pdf;
  SectorNumber headSectors = 0;
  SectorNumber tailSectors = 0;
  std::string folder;
  std::optional<ClaimMap> carveClaims;
};

TEST_F(RebuildStage, RebuiltPdfReplacesTheCarveAndOnlyItsOwnSectorsStayClaimed) {
  RunFlags flags;
  CarveAndCheck(true, flags);
  EXPECT_EQ(ReadWholeFile(Path()), pdf);
  ASSERT_EQ(recorder.checked.size(), 1u);
  EXPECT_EQ(recorder.checked[0].state, PdfState::Rebuilt);
  EXPECT_EQ(recorder.checked[0].runs,
            (std::vector<SectorRun>{{4, 4 + headSectors - 1}, {tailStart(), tailStart() + tailSectors - 1}}));
  EXPECT_EQ(recorder.ended, (PdfStateCounts{0, 1, 0}));
  for (SectorNumber sector = 0; sector < 400; ++sector) {
    const bool own = (sector >= 4 && sector < 4 + headSectors) ||
                     (sector >= tailStart() && sector < tailStart() + tailSectors);
    EXPECT_EQ(medium.claims().IsClaimed(sector), own) << sector;
  }
}

// The rebuild replaces the carve by renaming a new file over it, and only
// while the name still holds the very file the carve made: a file that took
// the name since (here a second name of a precious file) stays as it is.
TEST_F(RebuildStage, RebuildNeverReplacesAFileThatTookTheCarvesName) {
  RunFlags flags;
  CarvingRun run{medium.source(), medium.claims(), 0, recorder, folder, 0};
  CarvePdf(run, 4 * 512);
  ASSERT_EQ(run.written.size(), 1u);
  const std::vector<uint8_t> precious(3000, 'p');
  dir.WriteFile("precious.bin", precious);
  dir.RunOrFail("ln -f precious.bin '" + Path() + "'");

  PdfRebuildStage(true).Run(run, flags);

  EXPECT_EQ(recorder.failed, std::vector<std::string>{Path()});
  EXPECT_EQ(recorder.checked.at(0).state, PdfState::Damaged);
  EXPECT_EQ(ReadWholeFile(Path()), precious);
  EXPECT_EQ(ReadWholeFile(dir / "precious.bin"), precious);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "the rebuilt file written beside it is gone";
}

TEST_F(RebuildStage, StopBeforeTheStageLeavesThePdfUncheckedAndKeepsTheCarve) {
  RunFlags flags;
  flags.recoveryControl = kRecoveryStop;
  CarveAndCheck(true, flags);
  ASSERT_EQ(recorder.checked.size(), 1u);
  EXPECT_EQ(recorder.checked[0].state, PdfState::Unchecked);
  EXPECT_EQ(recorder.ended, (PdfStateCounts{0, 0, 0, 1}));
  EXPECT_NE(ReadWholeFile(Path()), pdf);
  EXPECT_EQ(medium.claims(), *carveClaims);
}

TEST_F(RebuildStage, DamagedPdfLeftAsCarvedWithoutRebuildGetsItsClaimsBack) {
  RunFlags flags;
  CarveAndCheck(false, flags);
  EXPECT_EQ(recorder.checked.at(0).state, PdfState::Damaged);
  EXPECT_EQ(medium.claims(), *carveClaims);
  EXPECT_EQ(recorder.ended, (PdfStateCounts{0, 0, 1}));
}

// Only a PDF that stays damaged goes to the salvager; what it gives is told
// with the PDF and counted, and a salvager that throws leaves the PDF as
// carved and the run going.
TEST_F(RebuildStage, SalvagerGetsOnlyPdfsThatStayDamagedAndItsFaultStaysInside) {
  struct Case {
    bool rebuild;
    bool throws;
    int calls;
    PdfStateCounts counts;
    bool salvaged;
  };
  const ClaimMap unclaimed = medium.claims();
  for (const Case& c : {Case{true, false, 0, {0, 1, 0, 0, 0}, false}, Case{false, false, 1, {0, 0, 1, 0, 1}, true},
                        Case{false, true, 1, {0, 0, 1, 0, 0}, false}}) {
    SCOPED_TRACE(std::string(c.rebuild ? "rebuild" : "no rebuild") + (c.throws ? ", salvager throws" : ""));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    medium.claims() = unclaimed;
    recorder = CheckRecorder();
    RunFlags flags;
    CarvingRun run{medium.source(), medium.claims(), 0, recorder, folder, 0};
    CarvePdf(run, 4 * 512);
    int calls = 0;
    PdfRebuildStage stage(c.rebuild);
    stage.SalvageWith([&](const CheckedPdf& pdf, const CarvingRun&) -> std::optional<SalvagedCopy> {
      ++calls;
      EXPECT_EQ(pdf.state, PdfState::Damaged);
      if (c.throws) throw std::runtime_error("salvage fault");
      return SalvagedCopy{pdf.path + ".copy", 1, 2};
    });
    stage.Run(run, flags);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(recorder.ended, c.counts);
    ASSERT_EQ(recorder.checked.size(), 1u);
    EXPECT_EQ(recorder.checked[0].salvaged.has_value(), c.salvaged);
    if (c.salvaged) {
      EXPECT_EQ(recorder.checked[0].salvaged->path, Path() + ".copy");
    }
  }
}

// An intact carve is never written again, and the medium is not read again
// when nothing is damaged.
TEST(RebuildStageIntact, IntactCarveIsLeftAloneAndTheMediumUntouched) {
  ScratchDir dir;
  const std::vector<uint8_t> pdf = MakeRealPdf(dir.path(), 10, 1, 8000);
  TestMedium medium(200);
  medium.Place(8, pdf);
  CheckRecorder recorder;
  CarvingRun run{medium.source(), medium.claims(), 0, recorder, dir.path() + "/", 0};
  CarvePdf(run, 8 * 512);
  ASSERT_EQ(run.written.size(), 1u);
  struct stat before {};
  ASSERT_EQ(stat(run.written[0].path.c_str(), &before), 0);
  const int64_t reads = medium.volume().Reads();
  RunFlags flags;
  PdfRebuildStage stage(true);
  // Handed over as the pass does, and most likely checked by the worker before the stage runs.
  stage.Carved(run);
  SleepMilliseconds(200);
  stage.Run(run, flags);
  struct stat after {};
  ASSERT_EQ(stat(run.written[0].path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(medium.volume().Reads(), reads);
  ASSERT_EQ(recorder.checked.size(), 1u);
  EXPECT_EQ(recorder.checked[0].state, PdfState::Intact);
  EXPECT_EQ(recorder.ended, (PdfStateCounts{1, 0, 0}));
  ASSERT_FALSE(recorder.progress.empty()) << "the check told no progress";
  EXPECT_EQ(recorder.progress.back(), std::make_pair(1u, 1u));
}

// A PDF whose end piece lies before its header on the medium: the carve finds
// no end after the header and writes nothing; the rebuild finds the end and
// writes the PDF under its usual name, counted as rescued. A start with no end
// anywhere, or with the rebuild off, leaves no file and no entry.
TEST(RebuildStageStartWithoutEnd, AnEndBeforeTheHeaderIsFoundAndThePdfWrittenOnlyWhenItChecksOut) {
  struct Case {
    const char* name;
    bool endBefore;
    bool rebuild;
  };
  for (const Case& c : {Case{"end before the header", true, true}, Case{"no end anywhere", false, true},
                        Case{"rebuild off", true, false}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::vector<uint8_t> pdf = MakeRealPdf(dir.path(), 9, 2, 15000);
    const size_t cut = pdf.size() / 2 / 512 * 512;
    const SectorNumber header = 200;
    const SectorNumber headSectors = static_cast<SectorNumber>(cut / 512);
    const SectorNumber tailSectors = static_cast<SectorNumber>((pdf.size() - cut + 511) / 512);
    TestMedium medium(400);
    medium.Place(header, {pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(cut)});
    medium.Place(header + headSectors, SeededBytes(6 * 512, 3));
    if (c.endBefore) medium.Place(10, {pdf.begin() + static_cast<std::ptrdiff_t>(cut), pdf.end()});
    CheckRecorder recorder;
    const std::string folder = dir.path() + "/";
    CarvingRun run{medium.source(), medium.claims(), 0, recorder, folder, 0};
    CarvePdf(run, header * 512);
    ASSERT_TRUE(run.written.empty());
    EXPECT_EQ(run.pdfStartsWithoutEnd, std::vector<SectorNumber>{header});

    RunFlags flags;
    PdfRebuildStage(c.rebuild).Run(run, flags);

    const std::string path = folder + PdfFileName(header * 512);
    if (c.endBefore && c.rebuild) {
      EXPECT_EQ(ReadWholeFile(path), pdf);
      EXPECT_EQ(run.rescuedCount, 1u);
      ASSERT_EQ(recorder.checked.size(), 1u);
      EXPECT_EQ(recorder.checked[0].state, PdfState::Rebuilt);
      EXPECT_EQ(recorder.checked[0].runs,
                (std::vector<SectorRun>{{header, header + headSectors - 1}, {10, 10 + tailSectors - 1}}));
      EXPECT_EQ(recorder.ended, (PdfStateCounts{0, 1, 0}));
      EXPECT_TRUE(medium.claims().IsClaimed(10));
      EXPECT_TRUE(medium.claims().IsClaimed(header));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_EQ(run.rescuedCount, 0u);
      EXPECT_TRUE(recorder.checked.empty());
      EXPECT_EQ(recorder.ended, (PdfStateCounts{}));
      EXPECT_FALSE(medium.claims().IsClaimed(header));
    }
  }
}

// A medium strewn with bare headers: each is a start without an end, yet only
// a bounded number of them is rebuilt, so that such a medium costs the stage
// no more than a few dozen damaged PDFs, and none is written.
TEST(RebuildStageStartWithoutEnd, OnlyABoundedNumberOfBareHeadersIsTried) {
  class PdfsCounted : public CheckRecorder {
   public:
    void RebuildBegins(uint32_t pdfs) override { most = std::max(most, pdfs); }
    uint32_t most = 0;
  };
  ScratchDir dir;
  TestMedium medium(400);
  std::vector<uint8_t> header = BytesOf("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
  header.resize(512, ' ');
  PdfsCounted recorder;
  CarvingRun run{medium.source(), medium.claims(), 0, recorder, dir.path() + "/", 0};
  for (SectorNumber sector = 0; sector < 300; ++sector) medium.Place(sector, header);
  for (SectorNumber sector = 299; sector >= 0; --sector) CarvePdf(run, sector * 512);
  ASSERT_EQ(run.pdfStartsWithoutEnd.size(), 300u);

  RunFlags flags;
  // With salvaged copies made, a start without an end that no rebuild makes
  // whole is kept when pages of it can be salvaged; these hold no page and
  // are not even salvaged.
  PdfRebuildStage stage(true);
  int tested = 0;
  stage.SalvageWith([](const CheckedPdf&, const CarvingRun&) { return std::optional<SalvagedCopy>(); },
                    [&](ByteView) { return ++tested > 0; });
  stage.Run(run, flags);

  EXPECT_GT(recorder.most, 0u);
  EXPECT_LE(recorder.most, 64u);
  EXPECT_EQ(run.rescuedCount, 0u);
  EXPECT_EQ(tested, 0);
  EXPECT_TRUE(recorder.checked.empty());
}

}  // namespace
}  // namespace quenrift
