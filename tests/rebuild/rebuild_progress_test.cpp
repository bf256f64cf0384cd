// The rebuild's progress as the front ends hear it while several damaged PDFs
// are rebuilt, and a stop in the middle of it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "carvers/pdf.h"
#include "helpers/damaged_pdfs_medium.h"
#include "rebuild/pdf_rebuild_stage.h"

namespace quenrift {
namespace {

class RebuildRecorder : public RunObserver {
 public:
  void RebuildBegins(uint32_t pdfs) override { begun = pdfs; }
  void RebuildProgress(const RebuildStatus& status) override {
    told.push_back(status);
    if (onProgress) onProgress(status);
  }
  void RebuildEnds(uint32_t count) override { rebuilt = count; }
  void PdfChecked(const CheckedPdf& pdf) override { checked.push_back(pdf); }

  std::optional<uint32_t> begun;
  std::vector<RebuildStatus> told;
  std::optional<uint32_t> rebuilt;
  std::vector<CheckedPdf> checked;
  std::function<void(const RebuildStatus&)> onProgress;
};

class SeveralDamagedPdfs : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path() + "/out/";
    dir.RunOrFail("mkdir out");
    starts = PlaceThreeSplitPdfs(medium, dir);
  }

  // Carves the three PDFs, keeps what the carve wrote and runs the stage.
  void CarveAndRebuild(RunFlags& flags) {
    CarvingRun run{medium.source(), medium.claims(), 0, recorder, folder, 0};
    for (const SectorNumber start : starts) CarvePdf(run, start * 512);
    ASSERT_EQ(run.written.size(), starts.size());
    for (const WrittenPdfFile& written : run.written) carved.push_back(ReadWholeFile(written.path));
    PdfRebuildStage(true).Run(run, flags);
  }

  const CheckedPdf* Checked(SectorNumber start) const {
    for (const CheckedPdf& pdf : recorder.checked) {
      if (pdf.firstSector == start) return &pdf;
    }
    return nullptr;
  }

  ScratchDir dir;
  TestMedium medium{800};
  RebuildRecorder recorder;
  std::string folder;
  std::vector<SectorNumber> starts;
  std::vector<std::vector<uint8_t>> carved;
};

// The PDF number, the steps spent and the share done never fall: first the
// reading around the PDFs, then PDF 1, 2 and 3 of the three damaged ones.
TEST_F(SeveralDamagedPdfs, TheRebuildsProgressNeverGoesBackwards) {
  RunFlags flags;
  CarveAndRebuild(flags);
  ASSERT_EQ(recorder.begun, 3u);
  EXPECT_EQ(recorder.rebuilt, 3u);
  ASSERT_GT(recorder.told.size(), 3u);
  EXPECT_EQ(recorder.told.front().pdf, 0u);
  EXPECT_EQ(recorder.told.back().pdf, 3u);
  std::vector<bool> seen(4, false);
  for (size_t i = 0; i < recorder.told.size(); ++i) {
    const RebuildStatus& now = recorder.told[i];
    EXPECT_EQ(now.pdfs, 3u);
    seen[now.pdf] = true;
    if (i == 0) continue;
    const RebuildStatus& before = recorder.told[i - 1];
    EXPECT_GE(now.pdf, before.pdf) << "call " << i;
    EXPECT_GE(now.stepsSpent, before.stepsSpent) << "call " << i;
    EXPECT_GE(now.ShareDone(), before.ShareDone()) << "call " << i;
  }
  EXPECT_EQ(seen, std::vector<bool>(4, true));
  EXPECT_GT(recorder.told.back().ShareDone(), recorder.told.front().ShareDone());
  for (const SectorNumber start : starts) {
    ASSERT_NE(Checked(start), nullptr);
    EXPECT_EQ(Checked(start)->state, PdfState::Rebuilt);
  }
}

// A stop asked for from the first call that tells PDF 1 ends the rebuild
// before the search for PDF 2 begins: no later call tells another PDF, and
// the PDFs not rebuilt stay damaged, their carves as written.
TEST_F(SeveralDamagedPdfs, AStopDuringTheFirstPdfEndsTheRebuildBeforeTheNext) {
  RunFlags flags;
  std::optional<size_t> stoppedAt;
  recorder.onProgress = [&](const RebuildStatus& status) {
    if (status.pdf != 1 || stoppedAt) return;
    stoppedAt = recorder.told.size();
    flags.recoveryControl = kRecoveryStop;
  };
  CarveAndRebuild(flags);
  ASSERT_TRUE(stoppedAt);
  for (size_t i = *stoppedAt; i < recorder.told.size(); ++i) EXPECT_LE(recorder.told[i].pdf, 1u) << "call " << i;
  ASSERT_TRUE(recorder.rebuilt);
  EXPECT_LE(*recorder.rebuilt, 1u);
  for (size_t i = 1; i < starts.size(); ++i) {
    const CheckedPdf* pdf = Checked(starts[i]);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->state, PdfState::Damaged);
    EXPECT_EQ(ReadWholeFile(pdf->path), carved[i]);
  }
}

}  // namespace
}  // namespace quenrift
