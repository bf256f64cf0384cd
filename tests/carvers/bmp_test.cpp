/*
 * Runs the BMP carver on small test media and compares claim maps. A test places a bitmap or just
 * its header, claims sectors for other files where needed, copies the claim map and calls CarveBmp
 * with the byte offset of the hit. The map must then equal the copy plus the sectors worked out
 * from the length field, or the copy alone where nothing may be carved.
 */
#include "carvers/bmp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/scratch_dir.h"
#include "helpers/test_medium.h"
#include "support/endian.h"

namespace quenrift {
namespace {

// A bitmap file header with the given length field, then the rest of a first
// sector's worth of bytes.
std::vector<uint8_t> BitmapHeader(uint32_t fileLength, uint32_t reserved = 0) {
  // The length sits at offset 2 and the reserved field at 6. The length needn't match the 512
  // bytes built here, so large bitmaps can be claimed without their data.
  return ByteWriter().PutText("BM").PutLe32(fileLength).PutLe32(reserved).PutLe32(54).PadTo(512, 0x33).bytes();
}

TEST(BmpCarver, RealBitmapClaimsItsSectorsAcrossOthersAndTheRestOfTheCluster) {
  ScratchDir scratch;
  scratch.RunOrFail("convert -size 240x180 plasma: image.bmp");
  const std::vector<uint8_t> bitmap = scratch.ReadFile("image.bmp");
  ASSERT_GT(bitmap.size(), 200u * 512u) << "long enough for a progress report";
  // The carver goes by the length field, so the expected sectors, taken from the real size, hold
  // only if the two agree.
  ASSERT_EQ(ReadLe32(bitmap.data() + 2), bitmap.size());

  const SectorNumber start = 16;
  const std::vector<SectorNumber> others = {17, 40, 41, 42};
  TestMedium medium(static_cast<SectorNumber>(bitmap.size() / 512) + 40, /*sectorsPerCluster=*/8);
  medium.PlaceAround(start, bitmap, others);
  for (const SectorNumber sector : others) medium.claims().SetClaim(sector);
  // A copy, taken after the other files' claims and before the carver changes the map in place.
  const ClaimMap before = medium.claims();

  CarveBmp(medium.run(), start * 512);

  std::vector<SectorNumber> expected = FileSectors(start, static_cast<int64_t>(bitmap.size()), others);
  // Adds the rest of the last 8-sector cluster: a last sector of 270 adds 271, while 271 adds
  // nothing.
  for (SectorNumber tail = expected.back() + 1; tail % 8 != 0; ++tail) expected.push_back(tail);
  EXPECT_EQ(medium.claims(), WithClaims(before, expected));
  // The 200th sector covered is file sector 199, which lies at medium sector 16 + 199 + 4.
  ASSERT_FALSE(medium.observer().carverProgress.empty());
  // The report names the sector after the last one covered, here 219 + 1 = 220.
  EXPECT_EQ(medium.observer().carverProgress.front(), start + 199 + 4 + 1);
}

struct LengthCase {
  // Becomes part of the test's name, so it must be unique and free of spaces and punctuation.
  std::string name;
  uint32_t fileLength;
  SectorNumber sectorsClaimed;
};
// GoogleTest finds this by argument-dependent lookup and shows the name instead of the raw bytes
// of the struct.
void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class BmpLength : public testing::TestWithParam<LengthCase> {};

TEST_P(BmpLength, ClaimsTheSectorsTheLengthCoversOrJustTheHitSector) {
  TestMedium medium(64);
  medium.Place(10, BitmapHeader(GetParam().fileLength));
  const ClaimMap before = medium.claims();

  CarveBmp(medium.run(), 10 * 512);

  // SectorSpan includes both ends, hence the -1: three sectors from 10 are 10 to 12.
  EXPECT_EQ(medium.claims(), WithClaims(before, SectorSpan(10, 10 + GetParam().sectorsClaimed - 1)));
}

// Lengths are rounded up to sectors, so 1025 bytes claim three. 0x80000400 is negative as a signed
// number and claims just the hit sector, as does one byte over the limit. At the limit, 54 sectors
// are left from 10 to 63.
INSTANTIATE_TEST_SUITE_P(
    HeaderLengths, BmpLength,
    testing::Values(LengthCase{"TooShort57", 57, 1}, LengthCase{"Smallest58", 58, 1},
                    LengthCase{"OneSector512", 512, 1}, LengthCase{"Just513", 513, 2},
                    LengthCase{"ThreeSectors1025", 1025, 3}, LengthCase{"Negative", 0x80000400u, 1},
                    LengthCase{"OverTheLimit", 104857601, 1},
                    // Up to the limit the length is trusted: the claims stop at the medium's last sector.
                    LengthCase{"AtTheLimitRunsToTheEndOfTheMedium", 104857600, 54}),
    [](const testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

TEST(BmpCarver, SectorsOtherFilesOwnAreSteppedOverAndNotCounted) {
  TestMedium medium(64);
  medium.Place(10, BitmapHeader(4 * 512));
  for (const SectorNumber sector : {11, 13}) medium.claims().SetClaim(sector);
  const ClaimMap before = medium.claims();

  CarveBmp(medium.run(), 10 * 512);

  // 2048 bytes need four free sectors; 11 and 13 don't count, so the last one is 15.
  EXPECT_EQ(medium.claims(), WithClaims(before, {10, 12, 14, 15}));
}

TEST(BmpCarver, LaterSectorsAreClaimedWithoutBeingRead) {
  // Every byte after the first window is unreadable; the bitmap is still claimed.
  TestMedium medium(600);
  medium.Place(0, BitmapHeader(500 * 512));
  // Both ends are included: sector 200 up to the medium's last byte. The 300 claimed sectors from
  // 200 to 499 therefore can't have been read.
  medium.volume().FailBytes(200 * 512, 600 * 512 - 1);
  const ClaimMap before = medium.claims();

  CarveBmp(medium.run(), 0);

  EXPECT_EQ(medium.claims(), WithClaims(before, SectorSpan(0, 499)));
}

TEST(BmpCarver, BrokenHeaderOrUnreadableFirstSectorLeavesNoClaims) {
  struct Case {
    std::string name;
    std::vector<uint8_t> header;
    bool unreadable;
  };
  // In NotBM an intact header follows two bytes after the hit, so a signature further on must not
  // help. For Unreadable, one bad byte is enough to lose the whole sector.
  for (const Case& c : {Case{"ReservedNotZero", BitmapHeader(2048, 1), false},
                        Case{"NotBM", ByteWriter().PutText("BN").PutBytes(BitmapHeader(2048)).bytes(), false},
                        Case{"Unreadable", BitmapHeader(2048), true}}) {
    TestMedium medium(64);
    medium.Place(10, c.header);
    // Lies within the span of a 2048-byte bitmap at 10, so the comparison also shows that another
    // file's claim survives.
    medium.claims().SetClaim(12);
    if (c.unreadable) medium.volume().FailBytes(10 * 512 + 3, 10 * 512 + 3);
    const ClaimMap before = medium.claims();

    CarveBmp(medium.run(), 10 * 512);

    EXPECT_EQ(medium.claims(), before) << c.name;
  }
}

TEST(BmpCarver, HitInsideAClaimedSectorIsNotCarved) {
  TestMedium medium(64);
  medium.Place(10, BitmapHeader(4096));
  medium.claims().SetClaim(10);
  const ClaimMap before = medium.claims();

  CarveBmp(medium.run(), 10 * 512);

  EXPECT_EQ(medium.claims(), before);
}

TEST(BmpCarver, SurvivesRandomDataAfterTheSignature) {
  // The first prefix leaves the length to the random bytes. The other two carry lengths of 4096
  // and 4194304 and a zero reserved field, so the carver gets past those checks.
  ExpectRandomTailsAreSafe(
      CarveBmp,
      {{'B', 'M'}, {'B', 'M', 0x00, 0x10, 0x00, 0x00, 0, 0, 0, 0}, {'B', 'M', 0x00, 0x00, 0x40, 0x00, 0, 0, 0, 0}});
}

}  // namespace
}  // namespace quenrift
