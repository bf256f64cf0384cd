#include "platform/isolated_work.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenrift {
namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

std::vector<uint8_t> Counting(size_t bytes) {
  std::vector<uint8_t> counted(bytes);
  std::iota(counted.begin(), counted.end(), uint8_t{0});
  return counted;
}

// Burns processor time until something outside ends it.
std::vector<uint8_t> Spin(const std::function<bool()>&) {
  volatile uint64_t turns = 0;
  while (true) turns = turns + 1;
}

struct Case {
  const char* what;
  IsolatedWork work;
  IsolationLimits limits;
  IsolatedEnd end;
  int signal;
  std::vector<uint8_t> message;
};

// Every way the work can end reaches the caller as what it is, and only a
// finished work's answer comes back.
TEST(IsolatedWork, EachWayTheWorkEndsIsToldApart) {
  const IsolationLimits roomy{256 * kMiB, 30, 4 * kMiB};
  const std::vector<uint8_t> parentData = Counting(100);
  const std::vector<Case> cases = {
      {"answers with what the parent held", [&](const std::function<bool()>&) { return parentData; }, roomy,
       IsolatedEnd::Finished, 0, parentData},
      {"answers with more than a pipe holds at once", [](const std::function<bool()>&) { return Counting(3 * kMiB); },
       roomy, IsolatedEnd::Finished, 0, Counting(3 * kMiB)},
      {"is given no stopped of the parent's to ask",
       [](const std::function<bool()>& stopped) { return std::vector<uint8_t>{stopped ? uint8_t{1} : uint8_t{0}}; },
       roomy, IsolatedEnd::Finished, 0, {0}},
      {"answers longer than the caller takes", [](const std::function<bool()>&) { return Counting(2000); },
       {256 * kMiB, 30, 1999}, IsolatedEnd::Failed, 0, {}},
      {"needs more memory than its limit",
       [](const std::function<bool()>&) {
         std::vector<uint8_t> hoard(static_cast<size_t>(192 * kMiB), 1);
         return std::vector<uint8_t>{hoard[hoard.size() - 1]};
       },
       {64 * kMiB, 30, kMiB}, IsolatedEnd::OutOfMemory, 0, {}},
      {"never ends", Spin, {256 * kMiB, 1, kMiB}, IsolatedEnd::OutOfTime, 0, {}},
      {"dies of a signal",
       [](const std::function<bool()>&) {
         std::raise(SIGUSR1);
         return std::vector<uint8_t>{};
       },
       roomy, IsolatedEnd::Failed, SIGUSR1, {}},
      {"throws", [](const std::function<bool()>&) -> std::vector<uint8_t> { throw std::runtime_error("fault"); },
       roomy, IsolatedEnd::Failed, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IsolatedResult result = RunIsolated(c.work, c.limits, [] { return false; });
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.message, c.message);
  }
}

// A stop while the work runs kills it at once: the caller's stopped is asked
// between waits, and the first yes ends the work, long before its processor
// limit would.
TEST(IsolatedWork, AStopWhileTheWorkRunsEndsItAtTheNextAsk) {
  for (const int stopAt : {1, 4}) {
    int asked = 0;
    const IsolatedResult result =
        RunIsolated(Spin, {256 * kMiB, 600, kMiB}, [&] { return ++asked >= stopAt; });
    EXPECT_EQ(result.end, IsolatedEnd::Stopped) << stopAt;
    EXPECT_EQ(asked, stopAt);
    EXPECT_TRUE(result.message.empty());
  }
}

}  // namespace
}  // namespace quenrift
