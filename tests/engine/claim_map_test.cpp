/*
 * Checks a bitmap of claimed sectors that covers one inclusive range and ignores whatever lies
 * outside it. Tests set and clear single sectors, compare whole maps and claim ranges that
 * overhang the edges.
 */
#include "engine/claim_map.h"

#include <gtest/gtest.h>

namespace quenrift {
namespace {

// Sectors 1031 and 1032 are offsets 31 and 32 from the start, on either side of a word boundary;
// 1000 and 1100 are the two ends.
TEST(ClaimMap, SectorsOfItsRangeKeepTheirClaims) {
  ClaimMap claims(1000, 1100);
  for (const SectorNumber sector : {1000, 1031, 1032, 1100}) {
    EXPECT_FALSE(claims.IsClaimed(sector));
    claims.SetClaim(sector);
    EXPECT_TRUE(claims.IsClaimed(sector)) << sector;
  }
  EXPECT_FALSE(claims.IsClaimed(1001)) << "a claim marks its own sector only";
  claims.ClearClaim(1031);
  EXPECT_FALSE(claims.IsClaimed(1031));
  EXPECT_TRUE(claims.IsClaimed(1032));
}

TEST(ClaimMap, SectorsOutsideItsRangeStayUnclaimed) {
  ClaimMap claims(1000, 1100);
  const ClaimMap untouched = claims;
  // The last value does not fit in 32 bits, so an offset cut to that width would show up here.
  for (const SectorNumber sector : {SectorNumber{0}, SectorNumber{999}, SectorNumber{1101},
                                    SectorNumber{1} << 40}) {
    claims.SetClaim(sector);
    EXPECT_FALSE(claims.IsClaimed(sector)) << sector;
    claims.ClearClaim(sector);
  }
  EXPECT_EQ(claims, untouched);
}

// 1000 to 1031 is 32 sectors and fills one word; one more sector needs a second. A last sector
// before the first gives an empty map.
TEST(ClaimMap, HoldsOneBitPerSectorOfItsRange) {
  EXPECT_EQ(ClaimMap(1000, 1031).Words().size(), 1u);
  EXPECT_EQ(ClaimMap(1000, 1032).Words().size(), 2u);
  EXPECT_EQ(ClaimMap(63).Words().size(), 2u);
  EXPECT_TRUE(ClaimMap(5, 4).Words().empty());
}

TEST(ClaimMap, ARangeIsClaimedWhereTheMapCoversIt) {
  struct Case {
    SectorNumber first;
    SectorNumber last;
    std::optional<SectorRun> claimed;
  };
  const Case cases[] = {
      {1010, 1020, SectorRun{1010, 1020}},
      {900, 1005, SectorRun{1000, 1005}},
      {1095, SectorNumber{1} << 40, SectorRun{1095, 1100}},
      {0, 999, std::nullopt},
      {1101, 1200, std::nullopt},
  };
  for (const Case& c : cases) {
    ClaimMap claims(1000, 1100);
    EXPECT_EQ(claims.ClaimRange(c.first, c.last), c.claimed) << c.first;
    // Starts and ends one sector outside the map, so a claim spilling over an edge is seen.
    for (SectorNumber sector = 999; sector <= 1101; ++sector) {
      const bool inside = c.claimed && c.claimed->first <= sector && sector <= c.claimed->last;
      EXPECT_EQ(claims.IsClaimed(sector), inside) << c.first << ": " << sector;
    }
  }
}

}  // namespace
}  // namespace quenrift
