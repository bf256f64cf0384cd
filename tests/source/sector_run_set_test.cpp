/*
 * Pins the arithmetic on sector runs, which are pairs of first and last sector with both ends
 * included. The joining test feeds runs out of order, and the counting tests work through tables
 * of small cases.
 */
#include "source/sector_run_set.h"

#include <gtest/gtest.h>

namespace quenrift {
namespace {

using Runs = std::vector<SectorRun>;

TEST(SectorRunSet, RunsThatTouchAreJoinedAndASharedSectorIsRefused) {
  // Sectors 4 and 5 are neighbours, as are 9 and 10, so three runs become 0-19; nothing reaches
  // 29, so 30 stays alone.
  Runs touching = {{10, 19}, {0, 4}, {5, 9}, {30, 30}};
  EXPECT_TRUE(JoinDisjointRuns(touching));
  EXPECT_EQ(touching, (Runs{{0, 19}, {30, 30}}));

  Runs sharing = {{10, 19}, {0, 10}};
  EXPECT_FALSE(JoinDisjointRuns(sharing));
  JoinRuns(sharing);
  EXPECT_EQ(sharing, (Runs{{0, 19}}));
}

TEST(SectorRunSet, SectorsOutsideTheCoveringRunsAreCounted) {
  struct Case {
    Runs runs;
    Runs covering;
    int64_t outside;
  };
  // In the fourth case 5-24 leaves 0-4 and 25-29 uncovered, 10 sectors in two pieces.
  const Case cases[] = {
      {{{0, 9}}, {}, 10},
      {{{0, 9}}, {{0, 9}}, 0},
      {{{0, 9}}, {{2, 3}, {5, 5}}, 7},
      {{{0, 9}, {20, 29}}, {{5, 24}}, 10},
      {{{10, 19}}, {{0, 4}, {30, 40}}, 10},
      {{{10, 19}}, {{0, 12}, {18, 40}}, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(CountSectorsOutside(c.runs, c.covering), c.outside);
  EXPECT_EQ(CountSectors({{0, 9}, {20, 20}}), 11);
}

TEST(SectorRunSet, ClustersTouchedFollowTheAlignment) {
  struct Case {
    Runs runs;
    int64_t sectorsPerCluster;
    int64_t alignment;
    int64_t clusters;
  };
  // Alignment 2 with 8 sectors per cluster puts cluster starts at 2, 10 and 18.
  const Case cases[] = {
      {{{0, 7}}, 8, 0, 1},
      {{{0, 7}}, 8, 2, 2},              // sectors 0-1 end a cluster, 2-7 begin one
      {{{2, 9}, {10, 17}}, 8, 2, 2},
      {{{2, 4}, {6, 9}}, 8, 2, 1},      // two runs in one cluster count it once
      {{{0, 0}, {100, 100}}, 1, 0, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(CountClustersTouched(c.runs, c.sectorsPerCluster, c.alignment), c.clusters);
}

}  // namespace
}  // namespace quenrift
