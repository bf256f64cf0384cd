/*
 * Checks how a document's file offsets are matched to places on the medium. The first tests hand
 * ChooseDeltas anchors in file order, each with its candidate deltas, and expect one delta for
 * each anchor, or none where no candidate is believed. The last test feeds ObjectIndex the same
 * bytes in two overlapping chunks and expects the records a single pass would give.
 */
#include "rebuild/offset_map.h"

#include <gtest/gtest.h>

#include "rebuild/object_index.h"

namespace quenrift {
namespace {

constexpr int64_t kUnit = 512;

// Only the length varies between tests: 3072 bytes make six clusters, 512 just one.
ClusterPlan PlanOf(int64_t length) { return ClusterPlan(ClusterGrid{kUnit, 0, 512}, 0, length); }

Anchor At(int64_t fileOffset, std::vector<int64_t> deltas, bool fixed = false) {
  return Anchor{fileOffset, std::move(deltas), fixed};
}

TEST(OffsetMap, DeltaChangesOnlyWhereAPieceEnds) {
  // Pieces: clusters 0-1 in place, 2-3 four clusters on, 4-5 back before the header.
  const std::vector<Anchor> anchors = {At(0, {0}, true),   At(100, {0}),          At(700, {0}),
                                       At(1100, {2048}),   At(1800, {2048}),      At(2100, {-4096}),
                                       At(2900, {-4096}, true)};
  const std::vector<std::optional<int64_t>> chosen = ChooseDeltas(anchors, PlanOf(3072));
  const std::vector<std::optional<int64_t>> expected = {0, 0, 0, 2048, 2048, -4096, -4096};
  EXPECT_EQ(chosen, expected);
}

TEST(OffsetMap, LoneAnchorElsewhereIsLeftUnexplained) {
  // A same-numbered object of another document fits the modulus by chance:
  // following it would cost two changes, leaving it costs 1.5.
  const std::vector<Anchor> anchors = {At(0, {0}, true), At(600, {0}), At(1200, {51200}), At(1800, {0}),
                                       At(2400, {0}, true)};
  const std::vector<std::optional<int64_t>> chosen = ChooseDeltas(anchors, PlanOf(3000));
  EXPECT_FALSE(chosen[2]);
  EXPECT_EQ(chosen[3], 0);
}

// Following 1024 takes one change, from 0, because the fixed last anchor has it too; 8192 would
// take a second change to get back to 1024.
TEST(OffsetMap, OfTwoCopiesTheNearerPieceIsChosen) {
  const std::vector<Anchor> anchors = {At(0, {0}, true), At(600, {0}), At(1200, {1024, 8192}),
                                       At(1800, {1024, 8192}), At(2400, {1024}, true)};
  const std::vector<std::optional<int64_t>> chosen = ChooseDeltas(anchors, PlanOf(3000));
  EXPECT_EQ(chosen[2], 1024);
  EXPECT_EQ(chosen[3], 1024);
}

TEST(OffsetMap, NoChangeInsideOneCluster) {
  // Two anchors in cluster 0 cannot sit in different pieces.
  const std::vector<Anchor> anchors = {At(0, {0}, true), At(200, {4096}), At(300, {0})};
  // The fixed anchor at 0 shares the cluster and holds it at delta 0, so 4096 has to go
  // unexplained.
  const std::vector<std::optional<int64_t>> chosen = ChooseDeltas(anchors, PlanOf(512));
  EXPECT_FALSE(chosen[1]);
  EXPECT_EQ(chosen[2], 0);
}

TEST(ObjectIndex, RecordsAcrossChunkEdgesAreFoundOnce) {
  const std::string text =
      "junk 12 0 obj << >> endobj 7x 3 0 obj endobj 45 2 obj\nxref\n0 1\nstartxref\n123\n%%EOF\r\nmore";
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  // With the edge at 40, the first scan owns bytes 0 to 39 but sees all 88, and the second owns 40
  // to 87 but sees from 8. Both see the object at 45, yet it may be recorded once only.
  for (int64_t edge = 1; edge < static_cast<int64_t>(bytes.size()); ++edge) {
    ObjectIndex index;
    // Two chunks, each buffer reaching 32 bytes back and 64 on, as the pass reads them.
    const int64_t firstEnd = std::min<int64_t>(edge + 64, static_cast<int64_t>(bytes.size()));
    index.Scan(ByteView(bytes).first(static_cast<size_t>(firstEnd)), 0, 0, edge);
    const int64_t secondStart = std::max<int64_t>(0, edge - 32);
    index.Scan(ByteView(bytes).subspan(static_cast<size_t>(secondStart)), secondStart, edge,
               static_cast<int64_t>(bytes.size()) - edge);
    SCOPED_TRACE(edge);
    EXPECT_EQ(index.ObjectsNamed(12, 0), (std::vector<int64_t>{5}));
    EXPECT_EQ(index.ObjectsNamed(3, 0), (std::vector<int64_t>{30}));
    EXPECT_EQ(index.ObjectsNamed(45, 2), (std::vector<int64_t>{45}));
    const auto trailers = index.TrailersIn(0, static_cast<int64_t>(bytes.size()));
    ASSERT_EQ(trailers.size(), 1u);
    EXPECT_EQ(trailers[0].offset, 123);
    EXPECT_EQ(trailers[0].end, static_cast<int64_t>(text.find("more")));
    // The "xref" that ends "startxref" must not count as a table keyword.
    EXPECT_EQ(index.XrefKeywordsIn(0, 1000), (std::vector<int64_t>{static_cast<int64_t>(text.find("xref"))}));
  }
}

}  // namespace
}  // namespace quenrift
