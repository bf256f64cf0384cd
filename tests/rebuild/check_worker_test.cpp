/*
 * Checks a queue that has documents checked on a worker thread while more are still being added,
 * with the collecting thread able to lend a hand. Documents go in through Add, and Take returns
 * the verdicts in the order of adding and leaves the queue empty for another run. Between the two,
 * Hold pauses the worker, Help moves the work on and AllChecked tells whether any is left. The
 * check itself is passed in, so the tests count its calls with atomics, as either thread may run
 * it.
 */
#include "rebuild/check_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace quenrift {
namespace {

// Every field follows from the number, so a verdict can be matched to its document: 3 gives
// "doc3", first sector 30, 3 bytes and the run {30, 31}.
WrittenPdfFile Written(int number) {
  return {"doc" + std::to_string(number), number * 10, number, {{number * 10, number * 10 + 1}}};
}

// A check that takes a while, so that the worker and the collecting thread
// both get documents, and records which threads did the work.
struct SlowCheck {
  std::atomic<int> calls{0};
  std::atomic<int> onWorker{0};
  // Taken when the object is constructed, so a SlowCheck has to be made on the thread that will
  // collect.
  std::thread::id collector = std::this_thread::get_id();

  CheckWorker::Check Function() {
    // Holds a pointer to this SlowCheck, which must therefore outlive the worker; the tests
    // declare it first, so it is destroyed last.
    return [this](const WrittenPdfFile& written) {
      ++calls;
      if (std::this_thread::get_id() != collector) ++onWorker;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      CheckedPdf checked{written.path, written.firstSector, written.bytes, PdfState::Damaged, written.runs, {}, {}};
      // Written sets bytes to the document's number, so even numbers come out Intact and odd ones
      // Damaged.
      if (written.bytes % 2 == 0) checked.state = PdfState::Intact;
      return checked;
    };
  }
};

TEST(CheckWorker, VerdictsComeInTheOrderTheDocumentsWereAdded) {
  SlowCheck check;
  CheckWorker worker(check.Function());
  for (int number = 0; number < 40; ++number) worker.Add(Written(number));
  EXPECT_EQ(worker.added(), 40u);
  const std::vector<CheckedPdf> verdicts = worker.Take();
  ASSERT_EQ(verdicts.size(), 40u);
  for (int number = 0; number < 40; ++number) {
    const CheckedPdf& verdict = verdicts[static_cast<size_t>(number)];
    EXPECT_EQ(verdict.path, "doc" + std::to_string(number));
    EXPECT_EQ(verdict.firstSector, number * 10);
    EXPECT_EQ(verdict.state, number % 2 == 0 ? PdfState::Intact : PdfState::Damaged);
  }
  EXPECT_EQ(check.calls, 40) << "each document is checked once";
  // Forty checks of 2 ms make at least 80 ms of work, which gives the worker time to take a share.
  EXPECT_GT(check.onWorker, 0) << "the worker checks while the documents are still coming";
  EXPECT_EQ(worker.added(), 0u) << "the queue is empty again for the next run";
}

TEST(CheckWorker, HeldWorkerTakesUpNothingNew) {
  SlowCheck check;
  CheckWorker worker(check.Function());
  // Held before the first Add, as a free worker could start at once. The 50 ms wait is 25 times
  // the length of one check, so a worker that ignored the hold would show up in calls.
  worker.Hold(true);
  for (int number = 0; number < 5; ++number) worker.Add(Written(number));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(check.calls, 0);
  EXPECT_FALSE(worker.AllChecked());
  worker.Hold(false);
  while (!worker.AllChecked()) worker.Help();
  EXPECT_EQ(worker.Take().size(), 5u);
  EXPECT_EQ(check.calls, 5);
}

TEST(CheckWorker, HelpChecksOnTheCollectingThreadAndCountsWhatIsDone) {
  SlowCheck check;
  CheckWorker worker(check.Function());
  worker.Hold(true);
  worker.Add(Written(1));
  worker.Hold(false);
  size_t done = 0;
  while (done < 1) done = worker.Help();
  EXPECT_TRUE(worker.AllChecked());
  EXPECT_EQ(worker.Take().front().path, "doc1");
}

TEST(CheckWorker, FaultOfACheckReachesTheCollectorAndTheWorkerCanBeUsedAgain) {
  std::atomic<int> calls{0};
  CheckWorker worker([&calls](const WrittenPdfFile& written) -> CheckedPdf {
    ++calls;
    if (written.path == "doc2") throw std::runtime_error("no memory for the document");
    return {written.path, written.firstSector, written.bytes, PdfState::Intact, written.runs, {}, {}};
  });
  for (int number = 0; number < 4; ++number) worker.Add(Written(number));
  // The fault comes out only when all four documents have been checked, as the count right after
  // it shows. It goes with its run: the next Take returns doc7 alone and does not throw again.
  EXPECT_THROW(worker.Take(), std::runtime_error);
  EXPECT_EQ(calls, 4) << "the other documents are still checked";
  worker.Add(Written(7));
  const std::vector<CheckedPdf> again = worker.Take();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again.front().path, "doc7");
}

TEST(CheckWorker, NothingAddedGivesNothing) {
  SlowCheck check;
  CheckWorker worker(check.Function());
  // An empty queue counts as fully checked, so waiting for AllChecked ends at once when nothing
  // was added.
  EXPECT_TRUE(worker.AllChecked());
  EXPECT_TRUE(worker.Take().empty());
  EXPECT_EQ(check.calls, 0);
}

}  // namespace
}  // namespace quenrift
