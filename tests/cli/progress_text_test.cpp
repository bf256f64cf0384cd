#include "cli/progress_text.h"

#include <gtest/gtest.h>

namespace quenrift {
namespace {

TEST(ProgressText, TimeLeftFollowsTheShareDoneOnceThereIsOne) {
  const struct {
    double elapsed;
    double fraction;
    const char* text;
  } cases[] = {
      {10, 0.5, "about 0:10 left"},
      {30, 0.25, "about 1:30 left"},
      {3600, 0.5, "about 1:00:00 left"},
      {7322, 0.5, "about 2:02:02 left"},
      {5, 0.001, ""},  // too early to tell
      {5, 1.0, ""},    // nothing left
      {0, 0.5, ""},
  };
  for (const auto& [elapsed, fraction, text] : cases) {
    EXPECT_EQ(TimeLeftText(elapsed, fraction), text) << elapsed << " s at " << fraction;
  }
}

// A slower stretch holds the time left instead of raising it again.
TEST(ProgressText, TheRebuildsTimeLeftOnlyCountsDown) {
  TimeLeft left;
  EXPECT_EQ(left.Text(5, 0.001), "");  // too early to tell
  EXPECT_EQ(left.Text(10, 0.5), "about 0:10 left");
  EXPECT_EQ(left.Text(20, 0.5), "about 0:10 left");  // stalled: 0:20 by the rate
  EXPECT_EQ(left.Text(24, 0.8), "about 0:06 left");
  EXPECT_EQ(left.Text(30, 1.0), "about 0:06 left");
}

TEST(ProgressText, RateAndTheLineAFinishedPhaseLeaves) {
  EXPECT_EQ(RateText(90e6, 2), "45.0 MB/s");
  EXPECT_EQ(RateText(1, 0), "");
  EXPECT_EQ(PhaseDoneText("survey", 0.43, "1024 sectors"), "survey  done in 0.4 s  1024 sectors");
  EXPECT_EQ(PhaseDoneText("carve", 2, "rescued 3"), "carve   done in 2.0 s  rescued 3");
  EXPECT_EQ(PhaseDoneText("check", 1.25, ""), "check   done in 1.2 s");
}

}  // namespace
}  // namespace quenrift
