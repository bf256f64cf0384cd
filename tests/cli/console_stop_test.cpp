// Ctrl-C during the rebuild of damaged PDFs, as the command line hears it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <vector>

#include "carvers/pdf.h"
#include "cli/console_observer.h"
#include "helpers/damaged_pdfs_medium.h"
#include "platform/interrupt.h"
#include "rebuild/pdf_rebuild_stage.h"

namespace quenrift {
namespace {

// Hands every call on to the console's observer and raises SIGINT, as Ctrl-C
// does, at the first call that tells the rebuild of PDF 1.
class CtrlCAtFirstPdf final : public RunObserver {
 public:
  explicit CtrlCAtFirstPdf(ConsoleObserver& console) : console_(console) {}
  void PdfWritten(const std::string& path, SectorNumber firstSector, int64_t bytes,
                  const std::vector<SectorRun>& runs) override {
    console_.PdfWritten(path, firstSector, bytes, runs);
  }
  void CheckBegins(uint32_t pdfs) override { console_.CheckBegins(pdfs); }
  void CheckProgress(uint32_t done, uint32_t pdfs, SectorNumber sector) override {
    console_.CheckProgress(done, pdfs, sector);
  }
  void PdfChecked(const CheckedPdf& pdf) override { console_.PdfChecked(pdf); }
  void RebuildBegins(uint32_t pdfs) override { console_.RebuildBegins(pdfs); }
  void RebuildProgress(const RebuildStatus& status) override {
    if (raisedAt) {
      mostAfter = std::max(mostAfter, status.pdf);
    } else if (status.pdf == 1) {
      raisedAt = status;
      std::raise(SIGINT);
    }
    console_.RebuildProgress(status);
  }
  void RebuildEnds(uint32_t rebuilt) override { console_.RebuildEnds(rebuilt); }
  void CheckEnds(const PdfStateCounts& counts) override { console_.CheckEnds(counts); }
  void Pump() override { console_.Pump(); }

  std::optional<RebuildStatus> raisedAt;
  uint32_t mostAfter = 0;

 private:
  ConsoleObserver& console_;
};

// Carves three damaged PDFs and runs the stage with Ctrl-C pressed while
// PDF 1 of 3 is rebuilt; true when that ended the stage before the search
// for PDF 2, the run says it was interrupted (which the report tells as
// stopped) and the two PDFs after the first stay damaged.
bool CtrlCEndsTheRebuildBeforeTheNextPdf() {
  ScratchDir dir;
  dir.RunOrFail("mkdir out");
  TestMedium medium(800);
  const std::vector<SectorNumber> starts = PlaceThreeSplitPdfs(medium, dir);
  InstallInterruptHandler();
  RunFlags flags;
  ConsoleObserver console(flags, ProgressStyle::Quiet, 512, 0);
  CtrlCAtFirstPdf observer(console);
  CarvingRun run{medium.source(), medium.claims(), 0, observer, dir.path() + "/out/", 0};
  for (const SectorNumber start : starts) CarvePdf(run, start * 512);
  PdfRebuildStage(true).Run(run, flags);
  const PdfStateCounts& counts = console.stateCounts();
  return observer.raisedAt && observer.mostAfter <= 1 && console.interrupted() &&
         flags.recoveryControl == kRecoveryStop && counts.rebuilt <= 1 && counts.rebuilt + counts.damaged == 3;
}

// In a child process of its own, since the interrupt stays raised.
TEST(ConsoleStop, CtrlCDuringTheRebuildEndsItBeforeTheNextPdf) {
  EXPECT_EXIT(std::exit(CtrlCEndsTheRebuildBeforeTheNextPdf() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quenrift
