/*
 * Checks how the RAF carver works out a file's end from its first sector and which sectors it then
 * claims. RafHeader holds the fields a case varies, RafFirstSector lays them out as bytes, and
 * CarvePlaced puts them on a small medium, runs CarveRaf and returns the claims. Nothing is built
 * beyond that one sector, since the end comes from the header alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "carvers/raf.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"

namespace quenrift {
namespace {

// The big-endian header fields the carver may look at.
struct RafHeader {
  uint32_t previewOffset = 0x1000;  // at 84
  uint32_t rawDataOffset = 0;       // at 100
  uint32_t rawDataLength = 0;       // at 104
  uint32_t at68 = 0;               // added to the raw data offset
  // Counts only when previewOffset is exactly 148: this value plus 148 is then a second possible
  // end, and the larger one wins.
  uint32_t at128 = 0;
  std::string magic = "FUJIFILMCCD-RAW ";
};

// PadTo takes offsets from the start of the file, so fields must be added in ascending order.
std::vector<uint8_t> RafFirstSector(const RafHeader& header) {
  ByteWriter file;
  file.PutText(header.magic).PutText("0201FF393501").PadTo(28).PutText("X-T99").PadTo(60).PutText("0100");
  file.PadTo(68).PutBe32(header.at68).PadTo(84).PutBe32(header.previewOffset).PutBe32(5000);
  file.PadTo(100).PutBe32(header.rawDataOffset).PutBe32(header.rawDataLength);
  file.PadTo(128).PutBe32(header.at128).PadTo(512, 0x3C);
  return file.bytes();
}

TEST(RafCarver, ClaimsToTheEndItsHeaderGives) {
  struct Case {
    const char* name;
    RafHeader header;
    SectorNumber lastClaimed;  // the file starts at sector 2 of 40
  };
  // The end is the field at 100 plus the one at 68: 4096 + 512 = 4608 bytes, nine sectors, hence 2
  // to 10. An end of zero still claims the first sector, and exactly 100 MiB is still accepted.
  const Case cases[] = {
      {"raw data 512 bytes from 4096", {.rawDataOffset = 4096, .at68 = 512}, 10},
      {"the field at 104 plays no part", {.rawDataOffset = 4096, .rawDataLength = 90000, .at68 = 512}, 10},
      {"148-byte header: the larger end from the field at 128",
       {.previewOffset = 148, .rawDataOffset = 4096, .at68 = 512, .at128 = 8000},
       17},  // 8000 + 148 = 8148 bytes
      {"148-byte header: the raw data ends later",
       {.previewOffset = 148, .rawDataOffset = 4096, .at68 = 512, .at128 = 100},
       10},
      {"other header: the field at 128 ignored",
       {.previewOffset = 149, .rawDataOffset = 4096, .at68 = 512, .at128 = 8000},
       10},
      {"end within the first sector", {.rawDataOffset = 200, .at68 = 312}, 2},
      {"end at zero", {}, 2},
      {"largest end, cut off by the end of the medium", {.rawDataOffset = 104857000, .at68 = 600}, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome = CarvePlaced(CarveRaf, RafFirstSector(c.header), {.sectors = 40, .first = 2});
    EXPECT_EQ(outcome.claimed, SectorSpan(2, c.lastClaimed));
  }
}

TEST(RafCarver, SectorsOfOtherFilesAreSteppedOver) {
  const RafHeader header{.rawDataOffset = 4096, .at68 = 512};
  // Stepping over 3, 4 and 9 spreads the nine sectors over 2, 5 to 8 and 10 to 13.
  const Placement placement{.sectors = 40, .first = 2, .skip = {3, 4, 9}, .sectorsPerCluster = 4};
  const CarveOutcome outcome = CarvePlaced(CarveRaf, RafFirstSector(header), placement);
  EXPECT_EQ(outcome.claimed, Union(WithClusterTail(FileSectors(2, 4608, placement.skip), 4), placement.skip));
}

TEST(RafCarver, FailedAttemptsLeaveTheClaimsAsTheyWere) {
  struct Case {
    const char* name;
    RafHeader header;
    std::optional<SectorNumber> unreadable;
  };
  // The first two ends come to 104857601 bytes, one over the limit. 0xFFFFFFFF + 0x10 would wrap
  // to 15 in 32 bits and pass for a tiny file, so the sum needs a wider type.
  const Case cases[] = {
      {"end one byte past 100 MiB", {.rawDataOffset = 104857000, .at68 = 601}, std::nullopt},
      {"148-byte header ending past 100 MiB", {.previewOffset = 148, .at128 = 104857600 - 147}, std::nullopt},
      {"fields that would wrap in 32 bits", {.rawDataOffset = 0xFFFFFFFF, .at68 = 0x10}, std::nullopt},
      {"magic without its closing space", {.at68 = 4096, .magic = "FUJIFILMCCD-RAW_"}, std::nullopt},
      {"unreadable first sector", {.at68 = 4096}, SectorNumber{2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement placement{.sectors = 40, .first = 2, .skip = {5}, .unreadable = c.unreadable};
    const CarveOutcome outcome = CarvePlaced(CarveRaf, RafFirstSector(c.header), placement);
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(RafCarver, RandomBytesAfterTheSignatureAreSafe) {
  ExpectRandomTailsAreSafe(CarveRaf, {BytesOf("FUJIFILMCCD-RAW "), RafFirstSector({.previewOffset = 148})});
}

}  // namespace
}  // namespace quenrift
