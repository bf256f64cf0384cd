/*
 * Lays a generated PDF on an in-memory medium with its second half before its first, then asks
 * PlaceByRuns to put it together from the sector runs and size in a deleted name's entry. The
 * unspoiled entry must give back the exact bytes. Each spoiled entry or claim map must give
 * nothing, even though the PDF's bytes still lie on the medium.
 */
#include "rebuild/run_list_placement.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/size_limit.h"
#include "helpers/pdf_maker.h"
#include "platform/memory_volume.h"
#include "source/source_volume.h"

namespace quenrift {
namespace {

constexpr int64_t kSector = 512;
constexpr SectorNumber kMediumSectors = 256;

// A PDF cut in two at a sector boundary, its second piece at sector 10 and
// its first at sector 100: read forward from its header, nothing follows.
class RunListPlacement : public ::testing::Test {
 protected:
  RunListPlacement() : pdf(MakeSimplePdf(7, 6000)) {
    // Both divisions round down, so the cut falls on a sector boundary: 6100 bytes would give 11
    // whole sectors, 5 of them in the first piece, and a cut at byte 2560.
    firstPieceSectors = static_cast<SectorNumber>(pdf.size() / kSector / 2);
    const int64_t cut = firstPieceSectors * kSector;
    std::vector<uint8_t> medium(static_cast<size_t>(kMediumSectors * kSector), 0);
    std::copy(pdf.begin(), pdf.begin() + cut, medium.begin() + 100 * kSector);
    std::copy(pdf.begin() + cut, pdf.end(), medium.begin() + 10 * kSector);
    EXPECT_TRUE(source.OpenMedium(std::make_unique<MemoryVolume>(medium), "medium").ok());
  }

  SectorNumber SecondPieceLast() const {
    // Rounds up to take in the partly filled last sector, and the end is inclusive: 3540 bytes
    // left would need 7 sectors, 10 to 16.
    return 10 + (static_cast<SectorNumber>(pdf.size()) - firstPieceSectors * kSector + kSector - 1) / kSector - 1;
  }
  DeletedName Entry() const {
    return {100,
            "/paper.pdf",
            static_cast<int64_t>(pdf.size()),
            {{100, 100 + firstPieceSectors - 1}, {10, SecondPieceLast()}}};
  }
  std::optional<RebuildOutcome> Place(const DeletedName& entry) {
    MediumReader reader(source);
    return PlaceByRuns(entry, reader, claims, kSector, [](ByteView file) { return CheckPdf(file); });
  }

  std::vector<uint8_t> pdf;
  SectorNumber firstPieceSectors = 0;
  SourceVolume source;
  ClaimMap claims{kMediumSectors - 1};
};

TEST_F(RunListPlacement, RunsInFileOrderGiveTheDocumentCutToItsSize) {
  const std::optional<RebuildOutcome> placed = Place(Entry());
  ASSERT_TRUE(placed.has_value());
  EXPECT_TRUE(placed->rebuilt);
  // Zeros fill the medium after the PDF's last byte, so a result kept to whole sectors would
  // differ here.
  EXPECT_EQ(placed->bytes, pdf);
  EXPECT_EQ(placed->runs, Entry().runs);
}

// Each case spoils the entry or the medium one way; none gives a document.
TEST_F(RunListPlacement, RunsThatDoNotHoldTheCheckedDocumentGiveNothing) {
  struct Case {
    const char* what;
    void (*spoil)(DeletedName&, ClaimMap&);
  };
  const Case cases[] = {
      {"runs in medium order", [](DeletedName& e, ClaimMap&) { std::swap(e.runs[0], e.runs[1]); }},
      {"runs hold fewer bytes than the size", [](DeletedName& e, ClaimMap&) { e.runs.pop_back(); }},
      {"a sector another file claimed", [](DeletedName&, ClaimMap& c) { c.SetClaim(12); }},
      {"a size that cuts the document short", [](DeletedName& e, ClaimMap&) { e.bytes -= 100; }},
      {"a size past the medium and the largest file followed",
       [](DeletedName& e, ClaimMap&) { e.bytes = kLargestCarvedFile + 1; }},
      {"a run past the medium",
       [](DeletedName& e, ClaimMap&) {
         // Starts inside the medium, whose last sector is 255, and ends at 296, beyond it.
         e.runs[1] = {kMediumSectors - 2, kMediumSectors + 40};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeletedName entry = Entry();
    // A new map for each case keeps the claim on sector 12, inside the second piece, from making
    // later cases fail for the wrong reason.
    ClaimMap fresh(kMediumSectors - 1);
    c.spoil(entry, fresh);
    claims = fresh;
    EXPECT_FALSE(Place(entry).has_value());
  }
}

}  // namespace
}  // namespace quenrift
