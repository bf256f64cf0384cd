/*
 * Checks the text dump of a sector: a header, then one line for each 32 bytes with the offset, the
 * bytes in hex pairs and the same bytes as characters. The tests rely on fixed column positions.
 */
#include "source/sector_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quenrift {
namespace {

// The width is 5 characters for the offset, 16 pairs of bytes at 5 characters each, and 32
// characters: 5 + 80 + 32 = 117. The character column therefore starts at 85.
TEST(SectorDump, HeaderIs117CharactersWithTheColumnsOfPairsAndCharacters) {
  const std::vector<uint8_t> sector(512, 0);
  const std::vector<std::string> lines = DumpSector(sector.data(), sector.size());
  const std::string& header = lines.front();
  EXPECT_EQ(header.size(), 117u);
  EXPECT_EQ(header.substr(0, 15), "     0 1  2 3  ");
  EXPECT_EQ(header.substr(80, 5), "E F  ");
  EXPECT_EQ(header.substr(85), "0123456789ABCDEF0123456789ABCDEF");
}

TEST(SectorDump, FirstLineOfAnNtfsBootSector) {
  std::vector<uint8_t> sector(512, 0);
  const uint8_t start[32] = {0xEB, 0x52, 0x90, 0x4E, 0x54, 0x46, 0x53, 0x20, 0x20, 0x20, 0x20,
                             0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8,
                             0x00, 0x00, 0x3F, 0x00, 0xFF, 0x00, 0x3F, 0x00, 0x00, 0x00};
  std::copy(std::begin(start), std::end(start), sector.begin());
  const std::vector<std::string> lines = DumpSector(sector.data(), sector.size());
  ASSERT_EQ(lines.size(), 17u) << "the header and one line per 32 bytes";
  EXPECT_EQ(lines[1],
            "000: EB52 904E 5446 5320 2020 2000 0208 0000 0000 0000 00F8 0000 3F00 FF00 3F00 0000 "
            ".R.NTFS    .............?...?...");
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 117u) << line;
}

TEST(SectorDump, OffsetsRunInUpperCaseHexWithAtLeastThreeDigits) {
  for (const size_t sectorBytes : {512u, 4096u}) {
    const std::vector<uint8_t> sector(sectorBytes, 0xAB);
    const std::vector<std::string> lines = DumpSector(sector.data(), sector.size());
    ASSERT_EQ(lines.size(), sectorBytes / 32 + 1);
    EXPECT_EQ(lines[2].substr(0, 5), "020: ");
    EXPECT_EQ(lines[11].substr(0, 5), "140: ");
    // The last line starts 32 bytes before the end: 512 - 32 = 480 is 1E0, and 4096 - 32 = 4064 is
    // FE0.
    EXPECT_EQ(lines.back().substr(0, 5), sectorBytes == 512 ? "1E0: " : "FE0: ");
    EXPECT_EQ(lines.back().size(), 117u);
  }
}

TEST(SectorDump, CharacterColumnShowsOnlyPrintableAscii) {
  struct Case {
    uint8_t byte;
    char shown;
  };
  const Case cases[] = {{0x00, '.'}, {0x1F, '.'}, {0x20, ' '}, {0x41, 'A'}, {0x7E, '~'},
                        {0x7F, '.'}, {0x80, '.'}, {0xC4, '.'}, {0xFF, '.'}};
  for (const Case& c : cases) {
    std::vector<uint8_t> sector(512, 'x');
    sector[37] = c.byte;  // the sixth byte of the second line
    const std::vector<std::string> lines = DumpSector(sector.data(), sector.size());
    // Byte 37 is 37 - 32 = 5 places into its line, so it shows at column 85 + 5.
    EXPECT_EQ(lines[2][85 + 5], c.shown) << "byte " << int(c.byte);
    char pair[8];
    std::snprintf(pair, sizeof pair, "78%02X", c.byte);
    // Bytes 36 and 37 form the third pair of the line, two pairs of 5 characters past the offset.
    // The filler 'x' supplies the 78.
    EXPECT_EQ(lines[2].substr(5 + 2 * 5, 4), pair) << "the pair of bytes 36 and 37";
  }
}

}  // namespace
}  // namespace quenrift
