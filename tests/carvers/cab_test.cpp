/*
 * Lays cabinet bytes on a test medium through CarvePlaced and compares the sectors CarveCab claims
 * with the expected ones. One cabinet comes from a real tool; the table cases use a single crafted
 * 512-byte header, which is enough because the expected claims follow from its size fields alone.
 * A successful carve must step over sectors that belong to others, and a failed one must leave the
 * claim map unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "carvers/cab.h"
#include "helpers/seeded_bytes.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"
#include "support/endian.h"

namespace quenrift {
namespace {

// The first sector of a cabinet: signature, reserved, size, reserved, ...
std::vector<uint8_t> CabinetHeader(uint32_t cabinetSize, uint32_t reservedAfterSize = 0) {
  return ByteWriter()
      .PutText("MSCF")
      .PutLe32(0)
      .PutLe32(cabinetSize)
      .PutLe32(reservedAfterSize)
      .PutLe32(44)
      .PutLe32(0)
      .Put8(3)
      .Put8(1)
      .PutLe16(1)
      .PutLe16(2)
      .PadTo(512, 0x61)
      .bytes();
}

TEST(CabCarver, RealCabinetIsClaimedExactlyAcrossForeignSectors) {
  ScratchDir dir;
  dir.WriteFile("a.bin", SeededBytes(3000, 1));
  dir.WriteFile("b.bin", SeededBytes(9000, 2));
  dir.RunOrFail("gcab -c out.cab a.bin b.bin");
  const std::vector<uint8_t> cabinet = dir.ReadFile("out.cab");
  // The expected sectors below come from the file's length while the carver goes by the size field
  // at offset 8, so the two must agree first.
  ASSERT_EQ(ReadLe32(cabinet.data() + 8), cabinet.size());

  const Placement placement{.sectors = 60, .first = 6, .skip = {7, 8, 15}, .sectorsPerCluster = 4};
  const CarveOutcome outcome = CarvePlaced(CarveCab, cabinet, placement);
  EXPECT_EQ(outcome.claimed,
            Union(WithClusterTail(FileSectors(6, static_cast<int64_t>(cabinet.size()), placement.skip), 4),
                  placement.skip));
}

TEST(CabCarver, ClaimsTheSectorsTheCabinetSizeCovers) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    Placement placement;
    std::vector<SectorNumber> claimed;
  };
  // With four-sector clusters, a one-sector file at 9 also takes 10 and 11, the rest of the
  // cluster 8 to 11. Ten sectors from 2 around 4, 5 and 9 end at 14. The field after the size acts
  // as the upper 32 bits of the total: a 1 there gives 4,294,969,296 bytes, which runs to the last
  // sector, 31.
  const Case cases[] = {
      {"one sector's worth", CabinetHeader(512), {.sectors = 32, .first = 9, .sectorsPerCluster = 4}, {9, 10, 11}},
      {"ten sectors around three foreign ones",
       CabinetHeader(10 * 512),
       {.sectors = 32, .first = 2, .skip = {4, 5, 9}},
       SectorSpan(2, 14)},
      {"cut off by the end of the medium", CabinetHeader(40 * 512), {.sectors = 32, .first = 20}, SectorSpan(20, 31)},
      {"a reserved field after the size makes the total 4 GiB or more",
       CabinetHeader(2000, 1),
       {.sectors = 32, .first = 2, .skip = {7}},
       SectorSpan(2, 31)},
      {"a total with its top bit set claims only the first sector",
       CabinetHeader(2000, 0x80000000u),
       {.sectors = 32, .first = 2},
       {2}},
      {"size of zero", CabinetHeader(0), {.sectors = 32, .first = 2}, {2}},
      {"largest size", CabinetHeader(0xFFFFFFFFu), {.sectors = 32, .first = 2}, SectorSpan(2, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome = CarvePlaced(CarveCab, c.header, c.placement);
    EXPECT_EQ(outcome.claimed, Union(c.claimed, c.placement.skip));
  }
}

TEST(CabCarver, ReportsProgressEvery200SectorsCovered) {
  const CarveOutcome outcome = CarvePlaced(CarveCab, CabinetHeader(250 * 512), {.sectors = 300, .first = 10});
  EXPECT_EQ(outcome.claimed, SectorSpan(10, 259));
  // The report comes at 10 + 200; a second one would need 400 covered sectors, and this file has
  // 250.
  EXPECT_EQ(outcome.progress, (std::vector<SectorNumber>{210}));
}

TEST(CabCarver, FailedAttemptsLeaveTheClaimsAsTheyWere) {
  std::vector<uint8_t> wrongSignature = CabinetHeader(5000);
  wrongSignature[3] = 'G';
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    std::optional<SectorNumber> unreadable;
  };
  // The headers state 5,000 bytes, ten sectors, so a claim left behind by a failed attempt would
  // show up.
  const Case cases[] = {
      {"wrong signature", wrongSignature, std::nullopt},
      {"unreadable first sector", CabinetHeader(5000), SectorNumber{4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome =
        CarvePlaced(CarveCab, c.header, {.sectors = 32, .first = 4, .skip = {6}, .unreadable = c.unreadable});
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(CabCarver, RandomBytesAfterTheSignatureAreSafe) { ExpectRandomTailsAreSafe(CarveCab, {BytesOf("MSCF")}); }

}  // namespace
}  // namespace quenrift
