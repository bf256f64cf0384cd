#include "engine/cluster_inference.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "carvers/png.h"
#include "engine/type_codes.h"

namespace quenrift {
namespace {

// count starts of the given kind, one a cluster from cluster firstCluster on,
// in clusters of sectorsPerCluster beginning at alignment.
HitList StartsOnClusters(int count, uint32_t sectorsPerCluster, int32_t alignment, TypeCode kind = kTypeJpegApp,
                         int64_t firstCluster = 0, int64_t everyNthCluster = 1) {
  HitList hits;
  for (int i = 0; i < count; ++i) {
    hits.push_back({alignment + (firstCluster + i * everyNthCluster) * sectorsPerCluster, kind});
  }
  return hits;
}

HitList Joined(HitList first, const HitList& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Starts at sectors spread over every remainder, as files held inside other
// files or stale data give them.
HitList StartsAnywhere(int count) {
  HitList hits;
  for (int i = 0; i < count; ++i) hits.push_back({100000 + i * 37, kTypePng});
  return hits;
}

// Sectors inside files that the classifier still takes for starts: directory
// sectors fill whole clusters, a JPEG without APP marker is often a preview.
HitList StartsInsideFiles(int count) {
  HitList hits;
  for (int i = 0; i < count; ++i) hits.push_back({500000 + i, i % 2 ? kTypeFatDirectory : kTypeJpegOther});
  return hits;
}

struct InferenceCase {
  const char* name;
  HitList hits;
  uint32_t bytesPerSector;
  std::optional<InferredClusters> expected;
};

class ClusterInference : public testing::TestWithParam<InferenceCase> {};

TEST_P(ClusterInference, FindsTheLayoutTheFileStartsClearlyKeepTo) {
  EXPECT_EQ(InferClusterLayout(GetParam().hits, GetParam().bytesPerSector), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ClusterInference,
    testing::Values(
        // Consecutive clusters alternate between the two remainders of the
        // doubled size, so the doubling past the real size finds an even split.
        InferenceCase{"FourKiBClustersFromSectorFive", StartsOnClusters(40, 8, 5), 512, InferredClusters{8, 5, 40, 40}},
        InferenceCase{"ClustersFromSectorZero", StartsOnClusters(40, 4, 0), 512, InferredClusters{4, 0, 40, 40}},
        // A quarter of the starts lie anywhere: they fall away at each doubling.
        InferenceCase{"StartsInsideFilesDoNotHideTheLayout",
                      Joined(StartsOnClusters(60, 8, 3), StartsAnywhere(20)), 512, InferredClusters{8, 3, 62, 80}},
        InferenceCase{"OneSectorClustersGiveNothing", StartsAnywhere(200), 512, std::nullopt},
        // Six starts that agree by chance as easily as by layout decide nothing.
        InferenceCase{"TooFewStartsGiveNothing", StartsOnClusters(6, 8, 5), 512, std::nullopt},
        InferenceCase{"NoStarts", {}, 512, std::nullopt},
        InferenceCase{"DirectoryAndPreviewStartsDoNotTakePart",
                      Joined(StartsOnClusters(40, 8, 5), StartsInsideFiles(200)), 512, InferredClusters{8, 5, 40, 40}},
        // Starts 1024 clusters apart fit any size; it is bounded by the
        // largest cluster offered, 32 KiB (8 sectors of 4 KiB).
        InferenceCase{"LargestClusterIsThirtyTwoKiB", StartsOnClusters(200, 8, 0, kTypeJpegApp, 0, 1024), 4096,
                      InferredClusters{8, 0, 200, 200}}),
    [](const testing::TestParamInfo<InferenceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenrift
