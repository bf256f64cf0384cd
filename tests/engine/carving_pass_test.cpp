#include "engine/carving_pass.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "carvers/gif.h"
#include "carvers/zip.h"
#include "engine/type_codes.h"
#include "helpers/test_medium.h"

namespace quenrift {
namespace {

// Carvers that note which hits they were given, and claim the hit sector
// when the test says the carve succeeds.
std::vector<std::pair<char, SectorNumber>> calls;
// Shared by the tests like the log above; the fixture's SetUp puts both back, so a test may
// replace it freely.
std::function<bool(SectorNumber)> succeeds = [](SectorNumber) { return true; };

// A claimed sector returns before it is logged, so the log shows carves really attempted. The
// pause test relies on this to tell retried hits from those already done.
void NoteFirst(CarvingRun& run, int64_t offset) {
  const SectorNumber sector = offset / run.geometry().bytesPerSector;
  if (run.claims.IsClaimed(sector)) return;
  calls.push_back({'1', sector});
  if (succeeds(sector)) run.claims.SetClaim(sector);
}
// Neither looks at claims nor makes any, so the log shows each call the second walk makes.
void NoteSecond(CarvingRun& run, int64_t offset) { calls.push_back({'2', offset / run.geometry().bytesPerSector}); }

// The pass reads the kinds of the rows only; their signatures are never tried.
constexpr std::array kNotingFormats = {
    FileFormat{.kinds = {{{kTypeJpegApp, "jpeg", NoteFirst},
                          {kTypeJpegOther, "jpeg-other", NoteSecond, CarvingWalk::Second}}}},
    FileFormat{.kinds = {{{kTypeGif, "gif"}}}},
    FileFormat{.kinds = {{{kTypeZip, "zip", NoteFirst}}}},
    FileFormat{.kinds = {{{kTypePdf, "pdf", NoteFirst}}}},
};

class PassObserver : public RecordingObserver {
 public:
  void CarvingProgress(uint32_t, int percent, SectorNumber sector) override {
    percents.push_back(percent);
    sectors.push_back(sector);
    // Called after the values are stored, so a callback can change the run flags with this step
    // already on record.
    if (onProgress) onProgress();
  }
  void RunEnds(uint32_t count) override { ended = static_cast<int>(count); }
  std::vector<int> percents;
  std::vector<SectorNumber> sectors;
  std::function<void()> onProgress;
  // Stays -1 until RunEnds is called, which tells a pass that ended with zero from one that never
  // reported its end.
  int ended = -1;
};

// Presses Pause after a number of hits and Pause again after a number of
// pumps of the paused walk.
class PausingObserver : public PassObserver {
 public:
  PausingObserver(RunFlags& flags, int pauseAfterProgress, int resumeAfterPumps)
      : flags_(flags), pauseAfterProgress_(pauseAfterProgress), resumeAfterPumps_(resumeAfterPumps) {
    onProgress = [this] {
      // The counter runs on when the walk restarts, and the equality holds once, so the pause is
      // not requested again.
      if (++progressCalls_ == pauseAfterProgress_) flags_.recoveryControl = kRecoveryPause;
    };
  }
  void Pump() override {
    // Pumps count only while paused, because the second operand is not evaluated otherwise.
    // Without the switch back to running, the paused walk would have nothing to end it.
    if (flags_.recoveryControl == kRecoveryPause && ++pausedPumps == resumeAfterPumps_) {
      flags_.recoveryControl = kRecoveryRun;
    }
  }
  int pausedPumps = 0;

 private:
  RunFlags& flags_;
  int pauseAfterProgress_;
  int resumeAfterPumps_;
  int progressCalls_ = 0;
};

class CarvingPass : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    succeeds = [](SectorNumber) { return true; };
  }
  // Hits are passed by reference because the pass moves directory hits, and tests look at the new
  // sector. The alignment is taken from the medium's own run, so a test must set it there before
  // calling.
  uint32_t Run(TestMedium& medium, HitList& hits, PassObserver& observer) {
    CarvingRun run{medium.source(), medium.claims(), medium.run().clusterAlignment, observer, "", 0};
    return RunCarvingPass(run, hits, flags, kNotingFormats);
  }
  RunFlags flags;
};

// Sector 300 has a kind without a carver and leaves no call. Sector 200 lies above 100 but is
// logged last, as its kind belongs to the second walk.
TEST_F(CarvingPass, WalksHitsFromLastToFirstThenJpegsOfTheSecondKind) {
  TestMedium medium(1000);
  HitList hits{{100, kTypePdf}, {200, kTypeJpegOther}, {300, kTypeGif}, {900, kTypeJpegApp}};
  PassObserver observer;
  Run(medium, hits, observer);
  EXPECT_EQ(calls, (std::vector<std::pair<char, SectorNumber>>{{'1', 900}, {'1', 100}, {'2', 200}}));
  EXPECT_EQ(observer.ended, 0);
}

// Both walks step through all five hits, even those with nothing to carve, so the percentages go
// up by 20 and start over.
TEST_F(CarvingPass, ProgressCountsHitsOfEachWalk) {
  TestMedium medium(100);
  HitList hits{{1, kTypeGif}, {2, kTypeGif}, {3, kTypeGif}, {4, kTypeGif}, {5, kTypeGif}};
  PassObserver observer;
  Run(medium, hits, observer);
  EXPECT_EQ(observer.percents, (std::vector<int>{20, 40, 60, 80, 100, 20, 40, 60, 80, 100}));
  // The second walk leaves the sector label alone.
  EXPECT_EQ(observer.sectors[4], 1);
  EXPECT_EQ(observer.sectors[5], -1);
}

// With alignment 2 and eight sectors per cluster, clusters start at 2, 10 and 18. The hit at 10
// claims 10 to 17 and is itself moved to 18, the first sector after the claim.
TEST_F(CarvingPass, DirectoryHitClaimsTheRestOfItsCluster) {
  TestMedium medium(64, /*sectorsPerCluster=*/8);
  medium.run().clusterAlignment = 2;
  HitList hits{{10, kTypeFatDirectory}};
  PassObserver observer;
  Run(medium, hits, observer);
  for (SectorNumber sector = 0; sector < 64; ++sector) {
    EXPECT_EQ(medium.claims().IsClaimed(sector), sector >= 10 && sector <= 17) << sector;
  }
  EXPECT_EQ(hits[0].sector, 18);
}

TEST_F(CarvingPass, DirectoryHitWithOneSectorClustersClaimsOnlyItself) {
  TestMedium medium(64);
  HitList hits{{10, kTypeFatDirectory}};
  PassObserver observer;
  Run(medium, hits, observer);
  for (SectorNumber sector = 0; sector < 64; ++sector) {
    EXPECT_EQ(medium.claims().IsClaimed(sector), sector == 10) << sector;
  }
}

// Sector 19 is the last of the 20, so the claim is cut there and the hit is left at 20, one past
// the end.
TEST_F(CarvingPass, DirectoryClaimStopsAtTheEndOfTheSource) {
  TestMedium medium(20, /*sectorsPerCluster=*/8);
  HitList hits{{17, kTypeFatDirectory}};
  PassObserver observer;
  Run(medium, hits, observer);
  EXPECT_TRUE(medium.claims().IsClaimed(19));
  EXPECT_EQ(hits[0].sector, 20);
}

TEST_F(CarvingPass, PauseRestartsTheWalkAndRetriesFailedHits) {
  TestMedium medium(100);
  HitList hits;
  for (SectorNumber sector = 1; sector <= 10; ++sector) hits.push_back({sector, kTypeZip});
  succeeds = [](SectorNumber sector) { return sector != 9; };
  PausingObserver observer(flags, /*pauseAfterProgress=*/3, /*resumeAfterPumps=*/3);
  Run(medium, hits, observer);
  // 10, 9 (fails), 8, then the pause: the walk starts again at 10; 10 and 8
  // are passed over by their claims, 9 is carved again.
  std::vector<std::pair<char, SectorNumber>> expected{{'1', 10}, {'1', 9}, {'1', 8}, {'1', 9}};
  for (SectorNumber sector = 7; sector >= 1; --sector) expected.push_back({'1', sector});
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(observer.pausedPumps, 3);
}

// The stop comes with the first progress report, after sector 4 was carved. The JPEG at sector 1
// would be logged by the second walk, so its absence shows that walk was skipped, while RunEnds is
// still called.
TEST_F(CarvingPass, StopEndsTheFirstWalkAndSkipsTheSecond) {
  TestMedium medium(100);
  HitList hits{{1, kTypeJpegOther}, {2, kTypeZip}, {3, kTypeZip}, {4, kTypeZip}};
  PassObserver observer;
  observer.onProgress = [&] { flags.recoveryControl = kRecoveryStop; };
  Run(medium, hits, observer);
  EXPECT_EQ(calls, (std::vector<std::pair<char, SectorNumber>>{{'1', 4}}));
  EXPECT_EQ(observer.ended, 0);
}

TEST_F(CarvingPass, EmptyHitListEndsWithZero) {
  TestMedium medium(10);
  HitList hits;
  PassObserver observer;
  EXPECT_EQ(Run(medium, hits, observer), 0u);
  EXPECT_EQ(observer.ended, 0);
}

}  // namespace
}  // namespace quenrift
