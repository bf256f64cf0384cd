/*
 * Checks that CarveX3f finds the end of a file by its closing pointer, a 32-bit position that
 * leads back to a "SECd" marker. X3fFile builds the bytes from such pointers, and most tests place
 * them among foreign sectors through CarvePlaced and compare the claims. The size-limit test uses
 * one large medium for two files in turn and therefore has to undo its claims between them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "carvers/x3f.h"
#include "engine/size_limit.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"

namespace quenrift {
namespace {

// The distance from directoryAt to the pointer tells the number of entries: 12 + 12 * entries, so
// 24 for one, 36 for two and 228 for eighteen.
struct Pointer {
  size_t at;             // position of the 32-bit pointer in the file
  uint32_t directoryAt;  // where it points: the "SECd" directory
};

// An X3F file that ends with the last of the pointers: "FOVb", zeros, each
// directory marker and each pointer to it.
std::vector<uint8_t> X3fFile(const std::vector<Pointer>& pointers, const std::string& marker = "SECd") {
  // The last pointer sets the file's length, so the list must not be empty and the pointer
  // farthest back in the file must come last.
  std::vector<uint8_t> file = ByteWriter().PutText("FOVb").PadTo(pointers.back().at + 4).bytes();
  for (const Pointer& pointer : pointers) {
    std::copy(marker.begin(), marker.end(), file.begin() + pointer.directoryAt);
    // Little-endian, lowest byte first.
    for (size_t i = 0; i < 4; ++i) file[pointer.at + i] = static_cast<uint8_t>(pointer.directoryAt >> (8 * i));
  }
  return file;
}

TEST(X3fCarver, ClaimsThroughTheSectorHoldingTheClosingPointer) {
  struct Case {
    const char* name;
    std::vector<Pointer> pointers;
    int64_t fileBytes;  // as the carver sees the file
  };
  // In the last case 1020 - 996 = 24 looks like a one-entry directory, so the file ends at 1020 +
  // 4 = 1024 and the later pointer at 5000 is never reached.
  const Case cases[] = {
      {"one-entry directory, pointer ends a sector", {{2044, 2020}}, 2048},
      {"eighteen entries", {{3000, 3000 - 228}}, 3004},
      {"two entries", {{1600, 1600 - 36}}, 1604},
      {"a value in the image data that happens to point at a marker ends the file early",
       {{1020, 996}, {5000, 4976}},
       1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file starts on a cluster boundary. 2048 bytes take sectors 8, 9, 11 and 12, and the
    // cluster's remaining 13 to 15 are claimed with them.
    const Placement placement{.sectors = 40, .first = 8, .skip = {10}, .sectorsPerCluster = 8};
    const CarveOutcome outcome = CarvePlaced(CarveX3f, X3fFile(c.pointers), placement);
    EXPECT_EQ(outcome.claimed,
              Union(WithClusterTail(FileSectors(8, c.fileBytes, placement.skip), 8), placement.skip));
  }
}

TEST(X3fCarver, PositionsCountInTheFileAsReassembled) {
  // The directory ends file sector 2, the pointer lies in file sector 3, and
  // a sector of another file lies between them on the medium.
  const std::vector<uint8_t> file = X3fFile({{1748, 1532}});
  const Placement placement{.sectors = 20, .first = 4, .skip = {7}};
  const CarveOutcome outcome = CarvePlaced(CarveX3f, file, placement);
  EXPECT_EQ(outcome.claimed, SectorSpan(4, 8));
}

TEST(X3fCarver, FailedAttemptsLeaveTheClaimsAsTheyWere) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::optional<SectorNumber> unreadable;
  };
  // Accepted distances run from 24 to 228 in steps of 12: 12 and 240 lie just outside, and 30 is
  // between steps. 1502 - 1478 is 24, but 1502 is not a multiple of 4. The pointer at 400 has a
  // good distance too, yet lies in the first 512 bytes.
  const Case cases[] = {
      {"directory with no entries (12 bytes back)", X3fFile({{1500, 1488}}), std::nullopt},
      {"pointer 240 bytes back", X3fFile({{1500, 1260}}), std::nullopt},
      {"distance not a multiple of 12", X3fFile({{1500, 1470}}), std::nullopt},
      {"pointer at a position that is not a multiple of 4", X3fFile({{1502, 1478}}), std::nullopt},
      {"pointer ahead of itself", X3fFile({{1500, 1524}, {1528, 1524}}, "SECd"), std::nullopt},
      {"no SECd where it points", X3fFile({{1500, 1476}}, "SECD"), std::nullopt},
      {"pointer only in the first sector", X3fFile({{400, 376}}), std::nullopt},
      {"closing pointer beyond the end of the medium",
       [] {
         // Cut to 20 sectors, just what the medium offers: sectors 3 to 23 without the foreign 6.
         std::vector<uint8_t> file = X3fFile({{30000, 29976}});
         file.resize(20 * 512);
         return file;
       }(),
       std::nullopt},
      {"not FOVb", ByteWriter().PutText("FOVc").PadTo(1500).PutLe32(1476).bytes(), std::nullopt},
      {"unreadable sector before the pointer", X3fFile({{3000, 2976}}), SectorNumber{5}},
      {"unreadable first sector", X3fFile({{3000, 2976}}), SectorNumber{3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome =
        CarvePlaced(CarveX3f, c.file, {.sectors = 24, .first = 3, .skip = {6}, .unreadable = c.unreadable});
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(X3fCarver, FileReachingOneHundredMebibytesFails) {
  const int64_t limitSectors = kLargestCarvedFile / 512;
  struct Case {
    SectorNumber pointerSector;  // the file starts at sector 0
    bool kept;
  };
  // The pointer fills the last four bytes of its sector, so the files are one sector below the
  // limit and exactly at it. The limit itself is already too large.
  const Case cases[] = {{limitSectors - 2, true}, {limitSectors - 1, false}};
  // Two sectors more than the limit, so the second case can't fail for want of medium.
  TestMedium medium(limitSectors + 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointerSector);
    const size_t pointerAt = static_cast<size_t>(c.pointerSector * 512 + 508);
    medium.Place(0, X3fFile({{pointerAt, static_cast<uint32_t>(pointerAt - 24)}}));
    const ClaimMap before = medium.claims();
    CarveX3f(medium.run(), 0);
    if (c.kept) {
      EXPECT_TRUE(medium.claims().IsClaimed(c.pointerSector));
      EXPECT_FALSE(medium.claims().IsClaimed(c.pointerSector + 1));
      EXPECT_EQ(medium.claims(), WithClaims(before, SectorSpan(0, c.pointerSector)));
      // Both cases share the medium; without this the second would start on sectors the first had
      // claimed.
      medium.claims() = before;
    } else {
      EXPECT_EQ(medium.claims(), before);
    }
    // Wipes the marker and pointer of this case, so the next one meets only its own.
    medium.Place(0, std::vector<uint8_t>(pointerAt + 4, 0));
  }
}

// Just the four signature bytes are fixed; the noise behind them supplies the candidate pointers.
TEST(X3fCarver, RandomBytesAfterTheSignatureAreSafe) { ExpectRandomTailsAreSafe(CarveX3f, {BytesOf("FOVb")}); }

}  // namespace
}  // namespace quenrift
