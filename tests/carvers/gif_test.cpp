/*
 * Checks that CarveGif finds the end of a GIF by walking its blocks, since the format stores no
 * total length. Images made by a tool and hand-built block sequences are placed on a medium,
 * partly around foreign sectors, and the claims are compared with those worked out from the file's
 * length. Files that break the block structure or lack a trailer must leave the claims untouched.
 */
#include "carvers/gif.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

// A GIF made of the given blocks after a logical screen without colour table.
std::vector<uint8_t> CraftGif(const std::vector<uint8_t>& blocks, const char* version = "GIF89a") {
  return ByteWriter().PutText(version).PutLe16(8).PutLe16(8).PutBytes({0x00, 0, 0}).PutBytes(blocks).bytes();
}

// An image of one sub-block of n bytes, LZW code size 2.
std::vector<uint8_t> Image(uint8_t n) {
  // The result is 13 + n bytes long. Keep n at 1 or more: a sub-block length of 0 is itself the
  // terminator, so the closing 0 would then stand where the next block's type byte belongs.
  return ByteWriter().PutBytes({0x2C}).PutLe16(0).PutLe16(0).PutLe16(8).PutLe16(8).PutBytes({0x00, 2, n})
      .Fill(n, 0x55).PutBytes({0}).bytes();
}

// Sectors 3 to 119 less the three foreign ones leave room for 114 file sectors, or 58,368 bytes; a
// larger file would not fit.
const Placement kAroundOthers{.sectors = 120, .first = 3, .skip = {4, 9, 10}, .sectorsPerCluster = 2};

std::vector<SectorNumber> ExpectedClaims(const std::vector<uint8_t>& file, const Placement& placement) {
  return Union(WithClusterTail(FileSectors(placement.first, static_cast<int64_t>(file.size()), placement.skip),
                               placement.sectorsPerCluster),
               placement.skip);
}

TEST(GifCarver, FilesMadeByToolsAreClaimedExactlyAcrossForeignSectors) {
  ScratchDir dir;
  dir.RunOrFail("convert -seed 3 -size 160x120 plasma: still.gif");
  dir.RunOrFail("convert -seed 3 -size 64x48 plasma: -seed 4 plasma: -delay 10 -loop 0 animated.gif");
  for (const std::string name : {"still.gif", "animated.gif"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> gif = dir.ReadFile(name);
    // More than 3,000 bytes need at least six sectors: 3, 5, 6, 7, 8 and 11. This guarantees that
    // the file really continues beyond every foreign sector.
    ASSERT_GT(gif.size(), 3000u);
    EXPECT_EQ(CarvePlaced(CarveGif, gif, kAroundOthers).claimed, ExpectedClaims(gif, kAroundOthers));
    // The older version differs only in its signature for a file like these.
    gif[4] = '7';
    EXPECT_EQ(CarvePlaced(CarveGif, gif, kAroundOthers).claimed, ExpectedClaims(gif, kAroundOthers));
  }
}

TEST(GifCarver, BrokenOrCutFilesLeaveTheClaimsAsTheyWere) {
  std::vector<uint8_t> gif = CraftGif(ByteWriter().PutBytes(Image(200)).PutBytes(Image(255)).PutBytes({0x3B}).bytes());
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    SectorNumber sectors;
  };
  // Apart from the one defect named, each file is well formed up to its 0x3B, so only that defect
  // can cause the failure. The file without a trailer gets a medium of five sectors, which ends
  // soon after its 494 bytes.
  const Case cases[] = {
      {"unknown block", CraftGif(ByteWriter().PutBytes(Image(100)).PutBytes({0x99, 0x3B}).bytes()), 40},
      {"LZW code size of 12", CraftGif(ByteWriter().PutBytes({0x2C}).PutLe16(0).PutLe16(0).PutLe16(8).PutLe16(8)
                                           .PutBytes({0x00, 12, 1, 0, 0, 0x3B}).bytes()), 40},
      {"no trailer before the medium ends", std::vector<uint8_t>(gif.begin(), gif.end() - 1), 3 + 2},
      {"version 88a", CraftGif(ByteWriter().PutBytes(Image(10)).PutBytes({0x3B}).bytes(), "GIF88a"), 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome = CarvePlaced(CarveGif, c.file, {.sectors = c.sectors, .first = 3});
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(GifCarver, ExtensionsAndColourTablesAreSteppedOver) {
  const std::vector<uint8_t> blocks = ByteWriter()
                                          .PutBytes({0x21, 0xF9, 4, 0, 10, 0, 0, 0})  // graphic control
                                          .PutBytes({0x21, 0xFE, 255}).Fill(255, 'c').PutBytes({3, 'e', 'n', 'd', 0})
                                          .PutBytes(Image(90))
                                          .PutBytes({0x3B})
                                          .bytes();
  // A global colour table of 256 entries.
  const std::vector<uint8_t> gif = ByteWriter().PutText("GIF89a").PutLe16(8).PutLe16(8).PutBytes({0xF7, 0, 0})
                                       .Fill(768, 0x11).PutBytes(blocks).bytes();
  // In the packed byte 0xF7 the top bit announces the table and the low three bits, 7, give 2^8
  // entries of 3 bytes, 768 in all. The whole file is 1,156 bytes and so lies in sectors 2, 4 and
  // 5.
  const Placement placement{.sectors = 40, .first = 2, .skip = {3}};
  EXPECT_EQ(CarvePlaced(CarveGif, gif, placement).claimed, ExpectedClaims(gif, placement));
}

TEST(GifCarver, RandomBytesAfterTheSignatureAreSafe) {
  ExpectRandomTailsAreSafe(CarveGif, {{'G', 'I', 'F', '8', '9', 'a'}, {'G', 'I', 'F', '8', '7', 'a', 8, 0, 8, 0, 0x80}});
}

}  // namespace
}  // namespace quenrift
