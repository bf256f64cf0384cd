#include "rebuild/trailer_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "helpers/pdf_maker.h"
#include "helpers/pdf_shapes.h"
#include "helpers/rebuild_medium.h"

namespace quenrift {
namespace {

constexpr int64_t kSector = 512;
constexpr SectorNumber kMediumSectors = 128;

// Documents of one maker: the same objects at the same offsets, their one
// stream of other bytes; each a few sectors long.
std::vector<uint8_t> Document(uint32_t seed) { return MakeSimplePdf(seed, 2000); }

// The first sector of a document whose body was lost: stale bytes follow it.
std::vector<uint8_t> HeadOf(const std::vector<uint8_t>& pdf) { return {pdf.begin(), pdf.begin() + kSector}; }

// The same first sector with a comment line after the header: every object
// in it lies a few bytes later than the maker's table says.
std::vector<uint8_t> ShiftedHeadOf(const std::vector<uint8_t>& pdf) {
  std::vector<uint8_t> head = HeadOf(pdf);
  const std::string comment = "%moved\n";
  head.insert(head.begin() + 9, comment.begin(), comment.end());
  head.resize(kSector);
  return head;
}

struct Placed {
  SectorNumber sector;
  std::vector<uint8_t> bytes;
};

// A trailer expected to pair: where its "startxref" lies, and the length of
// the document it ends.
struct Paired {
  int64_t position;
  int64_t fileLength;
  bool operator==(const Paired&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Paired& paired) {
  return out << "{" << paired.position << ", " << paired.fileLength << "}";
}

Paired EndOf(const std::vector<uint8_t>& pdf, SectorNumber sector) {
  return {LastTrailerOf(pdf, sector), static_cast<int64_t>(pdf.size())};
}

TEST(TrailerPairing, WhichTrailersPairWithTheHeaderAndInWhatOrder) {
  const std::vector<uint8_t> a = Document(1);
  const std::vector<uint8_t> b = Document(2);
  const std::vector<uint8_t> c = Document(3);
  const std::vector<uint8_t> updated = AppendIncrementalUpdate(a);
  struct Case {
    const char* what;
    uint32_t sectorsPerCluster;
    std::vector<Placed> placed;
    SectorNumber header;
    std::vector<Paired> expected;  // best first
  };
  const Case cases[] = {
      {"a whole document pairs with its own trailer", 1, {{4, a}}, 4, {EndOf(a, 4)}},
      {"of an updated document only the newest trailer pairs: the older is on its /Prev chain",
       1, {{4, updated}}, 4, {EndOf(updated, 4)}},
      {"another document's trailer, whose startxref follows none of the header's sections, is left out",
       1, {{4, a}, {40, b}}, 4, {EndOf(a, 4)}},
      {"another document's trailer pairs with a header whose body is lost, though it fits its own header better",
       1, {{4, HeadOf(a)}, {40, b}}, 4, {EndOf(b, 40)}},
      {"of ends alike in place, one after the header ranks before a nearer one before it",
       1, {{4, b}, {20, HeadOf(a)}, {60, c}}, 20, {EndOf(c, 60), EndOf(b, 4)}},
      {"a section a whole number of clusters from the header pairs", 8, {{8, HeadOf(a)}, {48, b}}, 8,
       {EndOf(b, 48)}},
      {"a section off the cluster grid of the header is left out", 8, {{8, HeadOf(a)}, {43, b}}, 8, {}},
      {"a trailer whose objects in the header's first cluster lie elsewhere is left out",
       1, {{4, ShiftedHeadOf(a)}, {40, b}}, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RebuildMedium medium(kMediumSectors, c.sectorsPerCluster);
    for (const Placed& placed : c.placed) medium.Place(placed.sector, placed.bytes);
    std::vector<Paired> paired;
    for (const PairedTrailer& trailer : PairTrailers(medium.Context(c.header))) {
      paired.push_back({trailer.position, trailer.fileLength});
    }
    EXPECT_EQ(paired, c.expected);
  }
}

TEST(TrailerPairing, AnUpdatedDocumentsTrailerCarriesTheEntriesOfItsWholeChain) {
  const std::vector<uint8_t> a = Document(1);
  const std::vector<uint8_t> updated = AppendIncrementalUpdate(a);
  RebuildMedium medium(kMediumSectors, 1);
  medium.Place(4, updated);
  const std::vector<PairedTrailer> paired = PairTrailers(medium.Context(4));
  ASSERT_EQ(paired.size(), 1u);
  // Objects 1 to 4 from the first table, 5 from the update's.
  std::vector<int64_t> numbers;
  for (const auto& [number, entry] : paired[0].entries) numbers.push_back(number);
  EXPECT_EQ(numbers, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(paired[0].sectionOffsets.size(), 2u);
  EXPECT_EQ(paired[0].inPlace, 5);
  // Every section lies where the header's own piece puts it.
  for (const FixedAnchor& fixed : paired[0].fixed) EXPECT_EQ(fixed.delta, 0) << fixed.fileOffset;
}

}  // namespace
}  // namespace quenrift
