#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "carvers/pdf.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/test_medium.h"
#include "rebuild/pdf_rebuild_stage.h"
#include "rebuild/stop_probe.h"
#include "support/file_streams.h"

namespace quenrift {
namespace {

constexpr int kPdfs = 6;

class StateRecorder : public RunObserver {
 public:
  void PdfChecked(const CheckedPdf& pdf) override { checked.push_back(pdf); }
  void CheckEnds(const PdfStateCounts& counts) override { ended = counts; }
  void Pump() override {
    if (stopWhen && stopWhen()) flags->recoveryControl = kRecoveryStop;
  }

  RunFlags* flags = nullptr;
  std::function<bool()> stopWhen;
  std::vector<CheckedPdf> checked;
  std::optional<PdfStateCounts> ended;
};

// Six small intact PDFs carved from one medium, then the stage run with a
// check of the test's choosing.
class StageFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder.flags = &flags;
    for (int i = 0; i < kPdfs; ++i) {
      pdfs.push_back(MakeSimplePdf(100 + i, 3000));
      medium.Place(SectorOf(i), pdfs.back());
    }
  }
  static SectorNumber SectorOf(int i) { return 10 + 20 * i; }

  void CarveAndCheck(bool rebuild, PdfChecker checker) {
    CarvingRun run{medium.source(), medium.claims(), 0, recorder, dir.path() + "/", 0};
    for (int i = 0; i < kPdfs; ++i) CarvePdf(run, SectorOf(i) * 512);
    ASSERT_EQ(run.written.size(), static_cast<size_t>(kPdfs));
    PdfRebuildStage(rebuild, {}, std::move(checker)).Run(run, flags);
    ASSERT_EQ(recorder.checked.size(), static_cast<size_t>(kPdfs));
    for (int i = 0; i < kPdfs; ++i) {
      // Whatever the check met, every file stays as carved.
      EXPECT_EQ(ReadWholeFile(run.written[static_cast<size_t>(i)].path), pdfs[static_cast<size_t>(i)]) << i;
    }
  }

  ScratchDir dir;
  TestMedium medium{200};
  RunFlags flags;
  StateRecorder recorder;
  std::vector<std::vector<uint8_t>> pdfs;
};

// A fault while checking one PDF (its memory running out, or any other)
// leaves that one damaged with the reason; the others are checked.
TEST_F(StageFaults, FaultInOneCheckLeavesThatPdfDamagedAndTheRunGoesOn) {
  CarveAndCheck(false, [&](ByteView bytes) -> PdfVerdict {
    const std::vector<uint8_t> file(bytes.begin(), bytes.end());
    if (file == pdfs[1]) throw std::bad_alloc();
    if (file == pdfs[4]) throw std::runtime_error("object table broken");
    return CheckPdf(bytes);
  });
  for (int i = 0; i < kPdfs; ++i) {
    const CheckedPdf& pdf = recorder.checked[static_cast<size_t>(i)];
    const bool faulted = i == 1 || i == 4;
    EXPECT_EQ(pdf.state, faulted ? PdfState::Damaged : PdfState::Intact) << i;
    EXPECT_EQ(pdf.reason.empty(), !faulted) << i;
  }
  EXPECT_NE(recorder.checked[1].reason.find("memory ran out during the check"), std::string::npos);
  EXPECT_NE(recorder.checked[4].reason.find("object table broken"), std::string::npos);
  EXPECT_EQ(recorder.ended, (PdfStateCounts{4, 0, 2, 0}));
}

// A check that ran out of memory said nothing about the file: the rebuild
// then tries it like any damaged PDF, and its own check settles it.
TEST_F(StageFaults, PdfWhoseCheckFaultedIsRebuiltWhenItChecksOut) {
  CarveAndCheck(true, [&](ByteView bytes) -> PdfVerdict {
    if (std::vector<uint8_t>(bytes.begin(), bytes.end()) == pdfs[2]) throw std::bad_alloc();
    return CheckPdf(bytes);
  });
  EXPECT_EQ(recorder.checked[2].state, PdfState::Rebuilt);
  EXPECT_TRUE(recorder.checked[2].reason.empty());
  EXPECT_EQ(recorder.ended, (PdfStateCounts{5, 1, 0, 0}));
}

// Stopped once two checks are done: the check under way is abandoned (it
// would go on for ever here) and every PDF not yet checked is unchecked, not
// damaged. Nothing is rebuilt after a stop.
TEST_F(StageFaults, StopDuringTheCheckLeavesTheRestUnchecked) {
  constexpr int kChecked = 2;
  std::atomic<int> begun{0};
  std::atomic<int> finished{0};
  recorder.stopWhen = [&] { return finished.load() >= kChecked; };
  CarveAndCheck(true, [&](ByteView bytes) -> PdfVerdict {
    if (begun++ < kChecked) {
      const PdfVerdict verdict = CheckPdf(bytes);
      ++finished;
      return verdict;
    }
    for (;;) {
      StopProbe::Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  int intact = 0;
  for (const CheckedPdf& pdf : recorder.checked) {
    EXPECT_TRUE(pdf.state == PdfState::Intact || pdf.state == PdfState::Unchecked);
    intact += pdf.state == PdfState::Intact ? 1 : 0;
  }
  EXPECT_EQ(intact, kChecked);
  EXPECT_EQ(recorder.ended, (PdfStateCounts{kChecked, 0, 0, kPdfs - kChecked}));
}

// Stopped before the stage: no check is begun.
TEST_F(StageFaults, StopBeforeTheStageLeavesEveryPdfUnchecked) {
  flags.recoveryControl = kRecoveryStop;
  std::atomic<int> calls{0};
  CarveAndCheck(true, [&](ByteView bytes) {
    ++calls;
    return CheckPdf(bytes);
  });
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(recorder.ended, (PdfStateCounts{0, 0, 0, kPdfs}));
}

}  // namespace
}  // namespace quenrift
