/*
 * Feeds hand-made hit lists to the cluster vote and checks both the alignment it returns and the
 * hits it leaves. Hits vote with their sector's remainder by the cluster size, and those with a
 * losing remainder are removed from the caller's list. The settling step runs that vote where the
 * alignment is unknown and clusters have more than one sector.
 */
#include "engine/alignment_vote.h"

#include <gtest/gtest.h>

#include "carvers/gif.h"
#include "carvers/mp3.h"
#include "engine/type_codes.h"

namespace quenrift {
namespace {

struct VoteCase {
  const char* name;
  HitList hits;
  int32_t expectedAlignment;
  HitList expectedHits;
};

class ClusterVote : public testing::TestWithParam<VoteCase> {};

// The vote edits the list in place, so it gets a copy of the constant parameter.
TEST_P(ClusterVote, MostSharedRemainderWinsAndOtherHitsAreDropped) {
  HitList hits = GetParam().hits;
  EXPECT_EQ(VoteClusterAlignment(hits, 8), GetParam().expectedAlignment);
  EXPECT_EQ(hits, GetParam().expectedHits);
}

// TwoHalvesTieWithAWhole: sectors 1 and 9 both leave 1 and count a half, which equals the whole
// vote of sector 6, so the smaller remainder wins.
INSTANTIATE_TEST_SUITE_P(
    EightSectorsPerCluster, ClusterVote,
    testing::Values(
        VoteCase{"Majority",
                 {{3, kTypeJpegApp}, {8, kTypeJpegApp}, {16, kTypeJpegApp}},
                 0,
                 {{8, kTypeJpegApp}, {16, kTypeJpegApp}}},
        VoteCase{"TieGoesToTheSmallestRemainder", {{2, kTypeJpegApp}, {5, kTypeJpegApp}}, 2, {{2, kTypeJpegApp}}},
        VoteCase{"JpegWithoutAppMarkerCountsHalf", {{1, kTypeJpegOther}, {6, kTypeJpegApp}}, 6, {{6, kTypeJpegApp}}},
        VoteCase{"TwoHalvesTieWithAWhole",
                 {{1, kTypeJpegOther}, {6, kTypeJpegApp}, {9, kTypeJpegOther}},
                 1,
                 {{1, kTypeJpegOther}, {9, kTypeJpegOther}}},
        // Counted at less than a whole, any of the first three would lose the tie.
        VoteCase{"CodesWithoutCarverAndDirectoriesCountWhole",
                 {{3, kTypeFatDirectory},
                  {4, kTypeJpegApp},
                  {11, kTypeGif},
                  {12, kTypeJpegApp},
                  {19, kTypeId3},
                  {20, kTypeJpegOther},
                  {28, kTypeJpegOther}},
                 3,
                 {{3, kTypeFatDirectory}, {11, kTypeGif}, {19, kTypeId3}}},
        VoteCase{"NoHits", {}, 0, {}}),
    [](const testing::TestParamInfo<VoteCase>& info) { return std::string(info.param.name); });

TEST(SettleClusterAlignment, KnownAlignmentOrSingleSectorClustersKeepEveryHit) {
  const HitList found = {{2, kTypePdf}, {5, kTypePdf}, {13, kTypePdf}};
  HitList hits = found;

  VolumeGeometry known;
  known.sectorsPerCluster = 8;
  known.alignOffset = 3;
  EXPECT_EQ(SettleClusterAlignment(known, hits), 3);
  EXPECT_EQ(hits, found);

  VolumeGeometry singleSector;
  singleSector.sectorsPerCluster = 1;
  singleSector.alignOffset = -1;
  EXPECT_EQ(SettleClusterAlignment(singleSector, hits), -1);
  EXPECT_EQ(hits, found);

  // Sectors 2, 5 and 13 leave 2, 5 and 5, so 5 wins by two votes to one. This needs the list
  // untouched by the two calls above.
  VolumeGeometry unknown;
  unknown.sectorsPerCluster = 8;
  unknown.alignOffset = -1;
  EXPECT_EQ(SettleClusterAlignment(unknown, hits), 5);
  EXPECT_EQ(hits, (HitList{{5, kTypePdf}, {13, kTypePdf}}));
}

}  // namespace
}  // namespace quenrift
