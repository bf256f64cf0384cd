#include "rebuild/stream_piece_search.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers/pdf_maker.h"
#include "helpers/rebuild_medium.h"
#include "rebuild/cut_placer.h"
#include "rebuild/pdf_rebuilder.h"
#include "rebuild/xref_parser.h"

namespace quenrift {
namespace {

constexpr int64_t kSector = 512;
constexpr SectorNumber kMediumSectors = 128;

// A page's drawing operators: numbers that deflate with codes of their own.
std::vector<uint8_t> Drawing(size_t bytes) {
  std::mt19937 random(5);
  std::string text;
  while (text.size() < bytes) {
    text += std::to_string(random() % 1000) + " " + std::to_string(random() % 1000) + (random() % 2 ? " l\n" : " m\n");
  }
  return {text.begin(), text.end()};
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& input) {
  uLongf length = compressBound(static_cast<uLong>(input.size()));
  std::vector<uint8_t> output(length);
  EXPECT_EQ(compress2(output.data(), &length, input.data(), static_cast<uLong>(input.size()), 9), Z_OK);
  output.resize(length);
  return output;
}

// Data as ASCII base-85 text in lines of 75 characters, the way ReportLab
// writes every content stream in front of its Flate data.
std::vector<uint8_t> Ascii85(const std::vector<uint8_t>& data) {
  std::string text;
  for (size_t at = 0; at < data.size(); at += 4) {
    const size_t count = std::min<size_t>(4, data.size() - at);
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | (i < count ? data[at + i] : 0);
    if (count == 4 && value == 0) {
      text += 'z';
      continue;
    }
    char group[5];
    for (int i = 4; i >= 0; --i) {
      group[i] = static_cast<char>('!' + value % 85);
      value /= 85;
    }
    text.append(group, count + 1);
  }
  std::string lines;
  for (size_t at = 0; at < text.size(); at += 75) lines += text.substr(at, 75) + "\n";
  lines += "~>";
  return {lines.begin(), lines.end()};
}

struct StreamShape {
  const char* name;
  const char* filter;
  std::vector<uint8_t> (*stored)(const std::vector<uint8_t>& drawing);
};

void PrintTo(const StreamShape& shape, std::ostream* out) { *out << shape.name; }

const StreamShape kStreamShapes[] = {
    {"Flate", "FlateDecode", [](const std::vector<uint8_t>& drawing) { return Deflated(drawing); }},
    {"Ascii85Flate", "[/ASCII85Decode /FlateDecode]",
     [](const std::vector<uint8_t>& drawing) { return Ascii85(Deflated(drawing)); }},
};

// A PDF whose page content is one Flate stream of about ten sectors (stored
// as it is, or as ASCII base-85 text of the Flate data), laid
// on a medium of one sector a cluster in three pieces: run A from the header
// (the objects and the stream's start), a piece with no object header inside
// the stream after a sector another file holds, and run B (the stream's end
// and the table) far on. The sector another file holds has a copy of the
// middle piece's first sector in it: the stream decodes on there too.
class StreamPieces : public ::testing::TestWithParam<StreamShape> {
 protected:
  static constexpr SectorNumber kHeader = 20;
  static constexpr SectorNumber kTaken = kHeader + 4;
  static constexpr SectorNumber kMiddle = kTaken + 1;
  static constexpr SectorNumber kRunB = 60;
  static constexpr int64_t kRunAClusters = 4;
  static constexpr int64_t kMiddleClusters = 4;

  StreamPieces() : pdf(MakePdfWithStream(GetParam().stored(Drawing(12000)), GetParam().filter)) {
    const int64_t middleEnd = (kRunAClusters + kMiddleClusters) * kSector;
    medium.Place(kHeader, Bytes(0, kRunAClusters * kSector));
    medium.Place(kTaken, Bytes(kRunAClusters * kSector, (kRunAClusters + 1) * kSector));
    medium.Place(kMiddle, Bytes(kRunAClusters * kSector, middleEnd));
    medium.Place(kRunB, Bytes(middleEnd, static_cast<int64_t>(pdf.size())));
    medium.claims().SetClaim(kTaken);
  }

  std::vector<uint8_t> Bytes(int64_t from, int64_t to) const {
    return {pdf.begin() + from, pdf.begin() + std::min<int64_t>(to, static_cast<int64_t>(pdf.size()))};
  }
  int64_t RunBDelta() const { return (kRunB - kHeader - kRunAClusters - kMiddleClusters) * kSector; }
  SectorNumber LastSector() const {
    const SectorNumber sectors = (static_cast<SectorNumber>(pdf.size()) + kSector - 1) / kSector;
    return kRunB + sectors - kRunAClusters - kMiddleClusters - 1;
  }
  int64_t Offset(const std::string& keyword) const {
    return static_cast<int64_t>(std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()).find(keyword));
  }

  struct Placement {
    size_t searchesWanted;
    ClusterPlan plan;
    std::vector<uint8_t> file;
  };
  // Places run A and run B as the offset map would, then the gap between.
  Placement Place(bool searchStreams, const SearchBudget& budget) {
    const RebuildContext context = medium.Context(kHeader);
    const int64_t xref = Offset("xref\n");
    std::map<int64_t, XrefEntry> entries;
    const std::optional<XrefSection> section = ParseXrefSection(pdf, xref);
    if (!section) throw std::logic_error("the document's table does not read");
    std::vector<PlacedAnchor> anchors = {{0, 0}};
    for (const auto& [number, entry] : section->entries) {
      if (entry.IsFree()) continue;
      entries.emplace(number, entry);
      anchors.push_back({*entry.offset(), 0});
    }
    anchors.push_back({xref, RunBDelta()});
    Placement placement{0, ClusterPlan(context.grid, context.header, static_cast<int64_t>(pdf.size())), {}};
    ClusterPlan& plan = placement.plan;
    for (int64_t k = 0; k < plan.clusterCount(); ++k) {
      if (k <= plan.ClusterOf(anchors[anchors.size() - 2].fileOffset)) plan.Set(k, 0);
      if (k >= plan.ClusterOf(xref)) plan.Set(k, RunBDelta());
    }
    plan.Fill(context.reader, placement.file, 0, plan.clusterCount() - 1);
    CutPlacer placer(context, entries, plan, placement.file, budget);
    placement.searchesWanted = placer.PlaceGaps(anchors, searchStreams);
    return placement;
  }

  std::vector<uint8_t> pdf;
  RebuildMedium medium{kMediumSectors, 1};
};

TEST_P(StreamPieces, PieceInsideAFlateStreamIsFoundPastTheTakenSector) {
  const SearchBudget budget(kDefaultRebuildSteps);
  const Placement placed = Place(true, budget);
  EXPECT_EQ(placed.searchesWanted, 1u);
  ASSERT_TRUE(placed.plan.Complete());
  EXPECT_EQ(placed.file, pdf);
  EXPECT_EQ(placed.plan.Runs(), (std::vector<SectorRun>{{kHeader, kTaken - 1},
                                                         {kMiddle, kMiddle + kMiddleClusters - 1},
                                                         {kRunB, LastSector()}}));
  EXPECT_FALSE(budget.Spent());
}

// The same gap left without the piece search, with a budget too small for it,
// and with the piece's first sector held by another file: no cut closes the
// gap, so its clusters stay without a place.
TEST_P(StreamPieces, GapStaysOpenWhenThePieceCannotBeSearchedOrTaken) {
  int64_t stepsOfTheSearch = 0;
  {
    const SearchBudget budget(kDefaultRebuildSteps);
    ASSERT_TRUE(Place(true, budget).plan.Complete());
    stepsOfTheSearch = budget.Taken();
  }
  struct Case {
    const char* what;
    bool searchStreams;
    int64_t steps;
    bool middleTaken;
    bool budgetSpent;
  };
  const Case cases[] = {
      {"no search inside streams", false, kDefaultRebuildSteps, false, false},
      {"half the steps the search takes", true, stepsOfTheSearch / 2, false, true},
      {"the piece's first sector claimed", true, kDefaultRebuildSteps, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.middleTaken) medium.claims().SetClaim(kMiddle);
    const SearchBudget budget(c.steps);
    const Placement placed = Place(c.searchStreams, budget);
    EXPECT_EQ(placed.searchesWanted, 1u);
    EXPECT_FALSE(placed.plan.Complete());
    const std::vector<ByteRange> holes = placed.plan.Holes();
    ASSERT_EQ(holes.size(), 1u);
    // From the cluster after the stream's object to the one before the table.
    EXPECT_EQ(holes[0], (ByteRange{(Offset("4 0 obj") / kSector + 1) * kSector, Offset("xref\n") / kSector * kSector - 1}));
    EXPECT_EQ(budget.Spent(), c.budgetSpent);
    medium.claims().ClearClaim(kMiddle);
  }
}

// The whole rebuild: the trailer pairs, the offset map places runs A and B,
// and the search finds the piece between; with too few steps it says so.
TEST_P(StreamPieces, RebuildFindsThePieceOrSaysItsStepsRanOut) {
  const RebuildContext context = medium.Context(kHeader);
  const SearchBudget budget(kDefaultRebuildSteps);
  const RebuildOutcome rebuilt = RebuildPdf(context, budget);
  ASSERT_TRUE(rebuilt.rebuilt);
  EXPECT_EQ(rebuilt.bytes, pdf);
  EXPECT_FALSE(budget.Spent());

  const SearchBudget fewSteps(budget.Taken() / 4);
  const RebuildOutcome cutShort = RebuildPdf(context, fewSteps);
  EXPECT_FALSE(cutShort.rebuilt);
  EXPECT_TRUE(cutShort.bytes.empty());
  EXPECT_FALSE(cutShort.holes.empty());
  EXPECT_TRUE(fewSteps.Spent());
}

INSTANTIATE_TEST_SUITE_P(StoredAs, StreamPieces, ::testing::ValuesIn(kStreamShapes),
                         [](const ::testing::TestParamInfo<StreamShape>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenrift
