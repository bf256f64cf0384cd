#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quenrift
