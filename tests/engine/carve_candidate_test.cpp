#include <gtest/gtest.h>

#include <algorithm>

#include "helpers/test_medium.h"

namespace quenrift {
namespace {

TEST(CarveCandidate, ClaimedHitSectorIsNotTouched) {
  TestMedium medium(16);
  medium.claims().SetClaim(3);
  const ClaimMap before = medium.claims();
  {
    CarveCandidate candidate(medium.run(), 3 * 512, BufferForm::Loading);
    EXPECT_FALSE(candidate.Started());
  }
  EXPECT_EQ(medium.claims(), before);
}

TEST(CarveCandidate, SkipsClaimedSectorsAndRollsBackOnFailure) {
  TestMedium medium(16);
  medium.claims().SetClaim(2);
  medium.claims().SetClaim(3);
  const ClaimMap before = medium.claims();
  {
    CarveCandidate candidate(medium.run(), 1 * 512, BufferForm::Loading);
    ASSERT_TRUE(candidate.Started());
    ASSERT_TRUE(candidate.EnsureLoaded(3 * 512));
    EXPECT_EQ(candidate.claimed(), (std::vector<SectorNumber>{1, 4, 5}));
    EXPECT_EQ(candidate.Data()[512], medium.bytes()[4 * 512]);
  }
  EXPECT_EQ(medium.claims(), before);
}

// Attempts that claim a long record ahead and then fail, one from every
// sector: the sectors they may claim ahead in all are a few times the
// medium's, not the medium's once per attempt. Then a claim ahead fails at
// once; a short one still goes through.
TEST(CarveCandidate, ClaimsAheadThatAreGivenBackShareAnAllowanceOfAFewTimesTheMedium) {
  constexpr SectorNumber kSectors = 1024;
  constexpr int64_t kRecordBytes = 256 * 512;
  TestMedium medium(kSectors);
  const ClaimMap before = medium.claims();
  int64_t sectorsClaimedAhead = 0;
  for (SectorNumber hit = kSectors - 1; hit >= 0; --hit) {
    CarveCandidate candidate(medium.run(), hit * 512, BufferForm::Loading);
    ASSERT_TRUE(candidate.Started());
    if (const std::optional<int64_t> rest = candidate.ClaimAhead(kRecordBytes)) {
      sectorsClaimedAhead += (kRecordBytes - *rest) / 512;
    }
  }
  EXPECT_EQ(medium.claims(), before);
  EXPECT_GT(sectorsClaimedAhead, kSectors);
  EXPECT_LE(sectorsClaimedAhead, ScanAllowance::kTimesTheClaimableBytes * kSectors + 256);

  CarveCandidate candidate(medium.run(), 0, BufferForm::Loading);
  EXPECT_FALSE(candidate.ClaimAhead(kRecordBytes));
  CarveCandidate shortRecord(medium.run(), 512, BufferForm::Loading);
  EXPECT_EQ(shortRecord.ClaimAhead(2 * 512), 512);
}

TEST(CarveCandidate, SuccessClaimsTheRestOfTheLastCluster) {
  TestMedium medium(32, /*sectorsPerCluster=*/8);
  {
    CarveCandidate candidate(medium.run(), 8 * 512, BufferForm::Unbuffered);
    ASSERT_TRUE(candidate.Started());
    ASSERT_EQ(candidate.TakeNextSector(false), CarveCandidate::Take::Taken);
    ASSERT_EQ(candidate.TakeNextSector(false), CarveCandidate::Take::Taken);
    candidate.Succeed();
  }
  for (SectorNumber sector = 0; sector < 32; ++sector) {
    EXPECT_EQ(medium.claims().IsClaimed(sector), sector >= 8 && sector < 16) << sector;
  }
}

// The read window takes 64 KiB at a time; a bad sector far inside it must not
// cost the sectors around it, while the file's own bad sector still fails,
// unless the carver takes such sectors as zeros.
TEST(CarveCandidate, OnlyTheFilesOwnUnreadableSectorsFailIt) {
  TestMedium medium(256);
  for (SectorNumber sector = 0; sector < 256; ++sector) medium.bytes()[sector * 512] = static_cast<uint8_t>(sector);
  medium.volume().FailBytes(100 * 512, 100 * 512);
  {
    CarveCandidate candidate(medium.run(), 10 * 512, BufferForm::Loading);
    ASSERT_TRUE(candidate.Started());
    ASSERT_TRUE(candidate.EnsureLoaded(20 * 512));
    for (int sector = 0; sector < 20; ++sector) EXPECT_EQ(candidate.Data()[sector * 512], 10 + sector);
  }
  {
    CarveCandidate candidate(medium.run(), 98 * 512, BufferForm::Loading);
    ASSERT_TRUE(candidate.Started());
    EXPECT_TRUE(candidate.EnsureLoaded(2 * 512));
    EXPECT_FALSE(candidate.EnsureLoaded(3 * 512));
  }
  {
    CarveCandidate candidate(medium.run(), 98 * 512, BufferForm::Loading);
    ASSERT_TRUE(candidate.Started());
    candidate.TakeUnreadableAsZeros();
    ASSERT_TRUE(candidate.EnsureLoaded(4 * 512));
    EXPECT_EQ(candidate.Data()[1 * 512], 99);
    EXPECT_EQ(std::count(candidate.Data() + 2 * 512, candidate.Data() + 3 * 512, 0), 512);
    EXPECT_EQ(candidate.Data()[3 * 512], 101);
  }
  CarveCandidate startingOnIt(medium.run(), 100 * 512, BufferForm::Unbuffered);
  EXPECT_FALSE(startingOnIt.Started());
  EXPECT_EQ(medium.source().readFaults().FirstRanges(), (std::vector<SectorRun>{{100, 100}})) << "counted once";
}

}  // namespace
}  // namespace quenrift
