/*
 * Checks how far CarveTiffRaw follows the directories of a TIFF-like file and that it claims
 * sectors up to the farthest byte reached, or none on failure. Tiff builds small files by
 * position, and ExpectCarve puts one on a medium, runs the carver and compares the claim map with
 * a copy taken before. A table of crafted files goes through that path, while images made by
 * convert and exiftool are laid around foreign sectors. Tests on the position limit and on read
 * errors set up their own medium, as they also need its observer or its failing bytes.
 */
#include "carvers/tiff_raw.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/scratch_dir.h"
#include "helpers/test_medium.h"

namespace quenrift {
namespace {

// Field type codes of the TIFF format, with elements of 1, 2, 4, 8 and 4 bytes. Count times
// element size decides whether the data fits in an entry's four value bytes.
enum : uint16_t { kByte = 1, kShort = 3, kLong = 4, kRational = 5, kIfdType = 13 };

// One 12-byte directory entry. The value is written as a single 32-bit word in the file's byte
// order, so a case that wants two inline SHORTs packs them itself: the first goes in the high half
// for big-endian and in the low half for little-endian.
struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
};

// A crafted TIFF laid out by position: the header, then directories and
// 32-bit words wherever a case puts them.
class Tiff {
 public:
  // The size is fixed here and the bytes start as zero, so whatever a case doesn't write reads as
  // zero. The first directory defaults to 8, right behind the header.
  Tiff(size_t size, bool bigEndian, uint32_t firstIfd = 8) : bytes_(size), bigEndian_(bigEndian) {
    Put16(0, bigEndian ? 0x4D4D : 0x4949);
    Put16(2, 42);
    Put32(4, firstIfd);
  }

  // Writes a two-byte entry count, 12 bytes per entry and the four-byte position of the next
  // directory, where 0 ends the chain. One entry takes 2 + 12 + 4 = 18 bytes. Nothing prevents
  // overlaps: a later call overwrites what an earlier one put there.
  Tiff& Ifd(size_t at, const std::vector<Entry>& entries, uint32_t next = 0) {
    Put16(at, static_cast<uint16_t>(entries.size()));
    size_t entryAt = at + 2;
    for (const Entry& entry : entries) {
      Put16(entryAt, entry.tag);
      Put16(entryAt + 2, entry.type);
      Put32(entryAt + 4, entry.count);
      Put32(entryAt + 8, entry.value);
      entryAt += 12;
    }
    Put32(entryAt, next);
    return *this;
  }
  Tiff& Put16(size_t at, uint16_t value) { return Put(at, value, 2); }
  Tiff& Put32(size_t at, uint32_t value) { return Put(at, value, 4); }
  // Replaces only bytes 0 to 3. The byte order used for writing numbers stays as given to the
  // constructor, so the caller must pass a header that matches it.
  Tiff& Header(const std::array<uint8_t, 4>& header) {
    std::copy(header.begin(), header.end(), bytes_.begin());
    return *this;
  }

  // The reference lives only as long as the Tiff. The table's lambdas may still return it from a
  // temporary, because their deduced return type is a vector by value.
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  Tiff& Put(size_t at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
      // Big-endian writes the top byte first: with width 4, i = 0 shifts by 24 bits, and
      // little-endian shifts by 0.
      const size_t shift = bigEndian_ ? width - 1 - i : i;
      // at() throws when a case writes past the size it asked for, so a miscounted layout shows up
      // as a failing test.
      bytes_.at(at + i) = static_cast<uint8_t>(value >> (8 * shift));
    }
    return *this;
  }

  std::vector<uint8_t> bytes_;
  bool bigEndian_;
};

// The end of a directory of n entries at position at.
constexpr uint32_t IfdEnd(uint32_t at, uint32_t entries) { return at + 2 + 12 * entries + 4; }

// Places the file at sector 2 of a medium and carves it. With an end, the
// claims must be exactly sectors 2 up to the one holding byte end - 1 of the
// file; without one, the claim map must be as before.
void ExpectCarve(const std::vector<uint8_t>& file, std::optional<int64_t> end, SectorNumber mediumSectors = 64) {
  TestMedium medium(mediumSectors);
  medium.Place(2, file);
  // A copy, not a reference; the carver changes the medium's own map.
  const ClaimMap before = medium.claims();

  CarveTiffRaw(medium.run(), 2 * 512);

  if (end) {
    // The end is exclusive, hence the - 1: an end of 3000 gives 2999 / 512 = 5 and claims sectors
    // 2 to 7.
    EXPECT_EQ(medium.claims(), WithClaims(before, SectorSpan(2, 2 + (*end - 1) / 512)));
  } else {
    EXPECT_EQ(medium.claims(), before);
  }
}

// One row of the table below. The bytes come from a function, so a file is built when its test
// runs and not while the suite is being registered.
struct CraftedTiff {
  std::string name;
  std::function<std::vector<uint8_t>()> make;
  std::optional<int64_t> end;  // farthest byte the walk reaches; none: the file fails
  // With the file at sector 2, the default leaves room for 62 sectors; cases about the end of the
  // medium set a smaller number.
  SectorNumber mediumSectors = 64;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const CraftedTiff& file, std::ostream* out) { *out << file.name; }

class TiffCrafted : public testing::TestWithParam<CraftedTiff> {};

TEST_P(TiffCrafted, ClaimsUpToTheFarthestStructureOrNothing) {
  ExpectCarve(GetParam().make(), GetParam().end, GetParam().mediumSectors);
}

// The last argument turns a row's name into the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Structures, TiffCrafted,
    testing::Values(
        CraftedTiff{"SingleInlineStripReachesItsEnd",
                    [] {
                      // Tags 273 and 279 are the strip offsets and strip byte counts: 2000 + 1000
                      // = 3000.
                      return Tiff(3000, false).Ifd(8, {{273, kLong, 1, 2000}, {279, kLong, 1, 1000}}).bytes();
                    },
                    3000},
        CraftedTiff{"DirectoryFartherThanTheStripSetsTheEnd",
                    [] {
                      // The strip ends at 300, while the directory runs to 4000 + 2 + 24 + 4 =
                      // 4030.
                      return Tiff(4100, false, 4000).Ifd(4000, {{273, kLong, 1, 100}, {279, kLong, 1, 200}}).bytes();
                    },
                    IfdEnd(4000, 2)},
        // Inline SHORT pairs: 0x0400/0x0C00 offsets, 0x0100/0x0500 byte counts.
        CraftedTiff{
            "BigEndianShortOffsetsAreReadWhole",
            [] {
              // The strips end at 1024 + 256 = 1280 and 3072 + 1280 = 4352; the second sets the
              // end.
              return Tiff(4400, true).Ifd(8, {{273, kShort, 2, 0x04000C00}, {279, kShort, 2, 0x01000500}}).bytes();
            },
            0x0C00 + 0x0500},
        CraftedTiff{"SubIfdEntryOfTypeIfdIsNotFollowed",
                    [] {
                      // The directory at 6000 would lead to byte 9000. Since it isn't followed,
                      // the end stays at 8 + 2 + 12 + 4 = 26.
                      return Tiff(9000, false)
                          .Ifd(8, {{330, kIfdType, 1, 6000}})
                          .Ifd(6000, {{273, kLong, 1, 8000}, {279, kLong, 1, 1000}})
                          .bytes();
                    },
                    IfdEnd(8, 1)},
        CraftedTiff{"SubIfdEntryOfTypeLongIsFollowed",
                    [] {
                      // Differs from the case above only in the entry's type, and the strip at
                      // 8000 now counts.
                      return Tiff(9000, false)
                          .Ifd(8, {{330, kLong, 1, 6000}})
                          .Ifd(6000, {{273, kLong, 1, 8000}, {279, kLong, 1, 1000}})
                          .bytes();
                    },
                    9000},
        CraftedTiff{"ThreeSubIfdsFromAnOffsetsArray",
                    [] {
                      // Three LONGs need 12 bytes, so the value 200 is the position of the array.
                      // The strips end at 3010, 8600 and 4010; the farthest is the middle one, so
                      // the end must be a maximum and not the last one seen.
                      return Tiff(9000, true)
                          .Ifd(8, {{330, kLong, 3, 200}})
                          .Put32(200, 1000)
                          .Put32(204, 7000)
                          .Put32(208, 2000)
                          .Ifd(1000, {{273, kLong, 1, 3000}, {279, kLong, 1, 10}})
                          .Ifd(7000, {{273, kLong, 1, 8000}, {279, kLong, 1, 600}})
                          .Ifd(2000, {{273, kLong, 1, 4000}, {279, kLong, 1, 10}})
                          .bytes();
                    },
                    8600},
        CraftedTiff{"ExifGpsInteroperabilityGlobalAndProfileIfdsAreFollowed",
                    [] {
                      // The empty directories end six bytes after their starts, at 1006 to 4006.
                      // The one at 5000 names 6000 bytes of data at 6000 and so sets the end.
                      return Tiff(12000, false)
                          .Ifd(8, {{400, kLong, 1, 1000},
                                   {34665, kLong, 1, 2000},
                                   {34853, kLong, 1, 3000},
                                   {40965, kLong, 1, 4000},
                                   {50933, kLong, 1, 5000}})
                          .Ifd(1000, {})
                          .Ifd(2000, {})
                          .Ifd(3000, {})
                          .Ifd(4000, {})
                          .Ifd(5000, {{700, kByte, 6000, 6000}})
                          .bytes();
                    },
                    12000},
        CraftedTiff{"UnknownTagDataLongerThanFourBytesIsLoaded",
                    [] {
                      // 3000 bytes don't fit in the value field, so 5000 is their position and
                      // 5000 + 3000 the end.
                      return Tiff(8000, false).Ifd(8, {{700, kByte, 3000, 5000}}).bytes();
                    },
                    8000},
        CraftedTiff{"EmbeddedJpegIsLoaded",
                    [] {
                      // Tag 513 gives the position and 514 the length: 3000 + 2500 = 5500.
                      return Tiff(5500, false).Ifd(8, {{513, kLong, 1, 3000}, {514, kLong, 1, 2500}}).bytes();
                    },
                    5500},
        CraftedTiff{"HdPhotoImageAndAlphaPlanesAreLoaded",
                    [] {
                      // The image ends at 2000 + 1000 = 3000 and the alpha plane at 4000 + 1500 =
                      // 5500.
                      return Tiff(5500, true)
                          .Ifd(8, {{48320, kLong, 1, 2000},
                                   {48321, kLong, 1, 1000},
                                   {48322, kLong, 1, 4000},
                                   {48323, kLong, 1, 1500}})
                          .bytes();
                    },
                    5500},
        CraftedTiff{"TilesAndFreeBlocksAreLoaded",
                    [] {
                      // The two offsets lie in an array at 300, while the two SHORT counts are
                      // inline, low half first: 100 and 900. The tiles end at 1100 and 7900, the
                      // free block at 9000 + 10 = 9010.
                      return Tiff(9010, false)
                          .Ifd(8, {{324, kLong, 2, 300},
                                   {325, kShort, 2, (900u << 16) | 100u},
                                   {288, kLong, 1, 9000},
                                   {289, kLong, 1, 10}})
                          .Put32(300, 1000)
                          .Put32(304, 7000)
                          .bytes();
                    },
                    9010},
        // Offsets remembered in one directory serve the byte counts of the next one in the chain...
        CraftedTiff{
            "PieceOffsetsAreKeptAlongTheChain",
            [] {
              // The second directory has byte counts only; joined with the 6000 from the first
              // they give 6500.
              return Tiff(6500, false).Ifd(8, {{273, kLong, 1, 6000}}, 100).Ifd(100, {{279, kLong, 1, 500}}).bytes();
            },
            6500},
        // ...but not those of a sub-directory, which starts with nothing remembered.
        CraftedTiff{"PieceOffsetsDoNotReachIntoSubIfds",
                    [] {
                      // The count of 500 finds no offset to go with it, so the walk ends with the
                      // sub-directory at 100 + 18 = 118.
                      return Tiff(6500, false)
                          .Ifd(8, {{273, kLong, 1, 6000}, {34665, kLong, 1, 100}})
                          .Ifd(100, {{279, kLong, 1, 500}})
                          .bytes();
                    },
                    IfdEnd(100, 1)},
        // 0x80000001 LONGs: the 32-bit data size wraps to 4 (inline) and the
        // piece count is negative, so no piece is loaded.
        CraftedTiff{"NegativePieceCountLoadsNothing",
                    [] {
                      // 0x80000001 * 4 is 0x200000004, which leaves 4 in 32 bits; as a signed
                      // count it is -2147483647. Just the directory remains, ending at 38.
                      return Tiff(9000, false).Ifd(8, {{273, kLong, 0x80000001u, 8000}, {279, kLong, 1, 1000}}).bytes();
                    },
                    IfdEnd(8, 2)},
        // The byte-counts array (one inline LONG) is read for 300 pieces, up
        // to position 1230: those bytes are loaded first.
        CraftedTiff{"ByteCountsArrayShorterThanThePiecesIsLoadedFurther",
                    [] {
                      // The second entry's value field is at 8 + 2 + 12 + 8 = 30, and 300 LONGs
                      // from there end at 1230. The offsets array ends earlier, at 700.
                      return Tiff(1536, false).Ifd(8, {{273, kShort, 300, 100}, {279, kLong, 1, 50}}).bytes();
                    },
                    30 + 4 * 300},
        CraftedTiff{"ByteCountsArrayRunningOffTheMediumFails",
                    [] {
                      // The same directory on a four-sector medium: from sector 2 on there are
                      // 1024 bytes, fewer than the 1230 needed.
                      return Tiff(1024, false).Ifd(8, {{273, kShort, 300, 100}, {279, kLong, 1, 50}}).bytes();
                    },
                    std::nullopt, 4},
        // Two inline SHORTs: still read as 32-bit offsets from position value (3000).
        CraftedTiff{"NarrowSubIfdArrayIsReadAsLongsFromItsValue",
                    [] {
                      return Tiff(5006, false)
                          .Ifd(8, {{330, kShort, 2, 3000}})
                          .Put32(3000, 4000)
                          .Put32(3004, 5000)
                          .Ifd(4000, {})
                          .Ifd(5000, {})
                          .bytes();
                    },
                    IfdEnd(5000, 0)},
        CraftedTiff{"ExifIfdPastTheEndOfTheMediumFails",
                    [] {
                      // The strip alone would give a good end at 3000, but only 18 sectors (9216
                      // bytes) follow the start, and one directory that can't be reached fails the
                      // whole attempt.
                      return Tiff(3000, false)
                          .Ifd(8, {{273, kLong, 1, 1000}, {279, kLong, 1, 2000}, {34665, kLong, 1, 20000}})
                          .bytes();
                    },
                    std::nullopt, 20},
        CraftedTiff{"EightBytePieceOffsetsFail",
                    [] {
                      return Tiff(4000, false).Ifd(8, {{273, kRational, 1, 3000}, {279, kLong, 1, 10}}).bytes();
                    },
                    std::nullopt},
        CraftedTiff{"ChainComingBackToItselfFails",
                    [] {
                      // The next-directory position is 8, the directory's own.
                      return Tiff(600, false).Ifd(8, {{273, kLong, 1, 100}, {279, kLong, 1, 10}}, 8).bytes();
                    },
                    std::nullopt},
        CraftedTiff{"ChainComingBackToAnEarlierIfdFails",
                    [] { return Tiff(600, true).Ifd(8, {}, 100).Ifd(100, {}, 200).Ifd(200, {}, 100).bytes(); },
                    std::nullopt},
        CraftedTiff{"SubIfdNamingItsParentFails",
                    [] {
                      return Tiff(600, false).Ifd(8, {{34665, kLong, 1, 100}}).Ifd(100, {{330, kLong, 1, 8}}).bytes();
                    },
                    std::nullopt},
        CraftedTiff{"SameSubIfdNamedTwiceFails",
                    [] {
                      // No loop here, just two array elements naming the same directory; a second
                      // visit is enough to fail.
                      return Tiff(600, false)
                          .Ifd(8, {{330, kLong, 2, 100}})
                          .Put32(100, 200)
                          .Put32(104, 200)
                          .Ifd(200, {})
                          .bytes();
                    },
                    std::nullopt},
        CraftedTiff{"UnknownHeaderFails",
                    [] {
                      // The directory is valid and empty, so the header is the sole reason to
                      // fail.
                      return Tiff(600, false).Header({0x49, 0x49, 0x2B, 0x00}).Ifd(8, {}).bytes();
                    },
                    std::nullopt}),
    [](const testing::TestParamInfo<CraftedTiff>& info) { return info.param.name; });

TEST(TiffRawCarver, EveryHeaderOfTheFamilyIsParsedInItsByteOrder) {
  const std::vector<std::pair<std::array<uint8_t, 4>, bool>> headers = {
      {{0x49, 0x49, 0x2A, 0x00}, false}, {{0x4D, 0x4D, 0x00, 0x2A}, true},  {{0x49, 0x49, 0x52, 0x4F}, false},
      {{0x4D, 0x4D, 0x4F, 0x52}, true},  {{0x49, 0x49, 0x55, 0x00}, false}, {{0x4D, 0x4D, 0x00, 0x55}, true}};
  for (const auto& [header, bigEndian] : headers) {
    SCOPED_TRACE(testing::Message() << "header byte 2: " << int{header[2]});
    // An end of 3000 needs the right byte order from the start: the directory position 8 read the
    // wrong way round would be 134,217,728.
    ExpectCarve(Tiff(3000, bigEndian).Header(header).Ifd(8, {{273, kLong, 1, 2000}, {279, kLong, 1, 1000}}).bytes(),
                3000);
  }
}

TEST(TiffRawCarver, PositionsBeyondOneHundredMebibytesFailBeforeAnythingIsLoaded) {
  // The limit is 104,857,600. The strip ends at 104857000 + 601, one byte over, and the tag data
  // at 104853000 + 5000, 400 bytes over.
  const std::vector<std::vector<uint8_t>> files = {
      // The next directory's entry count would end at byte 104,857,601.
      Tiff(600, false).Ifd(8, {}, 104857599).bytes(),
      Tiff(600, false).Ifd(8, {{273, kLong, 1, 104857000}, {279, kLong, 1, 601}}).bytes(),
      Tiff(600, true).Ifd(8, {{700, kByte, 5000, 104853000}}).bytes()};
  for (const std::vector<uint8_t>& file : files) {
    TestMedium medium(1000);
    medium.Place(2, file);
    const ClaimMap before = medium.claims();

    CarveTiffRaw(medium.run(), 2 * 512);

    EXPECT_EQ(medium.claims(), before);
    // The medium has just 1000 sectors, so running off its end would leave the claims alone too.
    // The empty progress list is what shows that the position was refused before any loading.
    EXPECT_TRUE(medium.observer().carverProgress.empty()) << "sectors were loaded towards the position";
  }
}

TEST(TiffRawCarver, DeeplyNestedSubIfdsAreAllWalked) {
  // Each directory names the next as its only sub-directory, 100,000 deep.
  constexpr uint32_t kDepth = 100000;
  // 2 + 12 + 4 = 18 bytes, so level n sits at 8 + 18 * n.
  constexpr uint32_t kIfdBytes = IfdEnd(0, 1);
  // The nested directories take 1,800,000 bytes after the header, and the empty one that closes
  // them takes 6 more. A walk using a stack frame per level could run out of stack at this depth.
  Tiff tiff(8 + kDepth * kIfdBytes + IfdEnd(0, 0), false);
  for (uint32_t level = 0; level < kDepth; ++level) {
    const uint32_t at = 8 + level * kIfdBytes;
    tiff.Ifd(at, {{330, kLong, 1, at + kIfdBytes}});
  }
  // Names no further directory and ends on the last byte, so the expected end is the file's size.
  tiff.Ifd(8 + kDepth * kIfdBytes, {});
  const int64_t end = static_cast<int64_t>(tiff.bytes().size());
  ExpectCarve(tiff.bytes(), end, 2 + end / 512 + 8);
}

TEST(TiffRawCarver, ShortReadFailsTheAttempt) {
  // The strip ends in file sector 588, far past the first 64 KiB window read.
  const std::vector<uint8_t> file =
      Tiff(301000, false).Ifd(8, {{273, kLong, 1, 300000}, {279, kLong, 1, 1000}}).bytes();
  // The run without a failing sector shows that the file is otherwise followed. Sector 0 holds the
  // header and directory. Sector 500 covers bytes 256,000 to 256,511, a gap before the strip at
  // 300,000, so a failed read counts even where no structure lies.
  for (const std::optional<SectorNumber> failing :
       {std::optional<SectorNumber>{}, std::optional<SectorNumber>{0}, std::optional<SectorNumber>{500}}) {
    TestMedium medium(800);
    medium.Place(2, file);
    // The file starts at medium sector 2, hence the + 2.
    if (failing) medium.volume().FailBytes((2 + *failing) * 512, (2 + *failing) * 512);
    const ClaimMap before = medium.claims();

    CarveTiffRaw(medium.run(), 2 * 512);

    const ClaimMap expected = failing ? before : WithClaims(before, SectorSpan(2, 2 + 300999 / 512));
    EXPECT_EQ(medium.claims(), expected) << "failing file sector " << failing.value_or(-1);
  }
}

// Commands that make image.tif in a scratch folder. This convert ignores
// -endian MSB for TIFF; the tiff:endian define gives the big-endian file.
const std::string kMakeLittleEndianStrips =
    "convert -size 200x150 plasma: -compress none -endian LSB -define tiff:rows-per-strip=16 image.tif";
const std::string kMakeBigEndian = "convert -size 200x150 plasma: -compress none -define tiff:endian=msb image.tif";
// Starts from the little-endian image. With -overwrite_original exiftool changes image.tif in
// place and leaves no backup beside it.
const std::string kMakeWithExifAndGpsIfds =
    kMakeLittleEndianStrips +
    " && exiftool -q -overwrite_original -DateTimeOriginal='2020:01:02 03:04:05' -GPSLatitude=10"
    " -GPSLatitudeRef=N image.tif";

struct RealTiff {
  std::string name;
  std::string commands;  // make image.tif in the scratch folder
};
void PrintTo(const RealTiff& file, std::ostream* out) { *out << file.name; }

class TiffRealFile : public testing::TestWithParam<RealTiff> {};

// These files end with their last directory or entry data, so the walk
// reaches their last byte.
TEST_P(TiffRealFile, ClaimsTheFileSectorsAcrossOthersAndTheRestOfTheCluster) {
  ScratchDir scratch;
  scratch.RunOrFail(GetParam().commands);
  const std::vector<uint8_t> image = scratch.ReadFile("image.tif");
  // Makes sure the foreign sector 100 falls within the file: it comes 92 sectors, or 47,104 bytes,
  // after the start.
  ASSERT_GT(image.size(), 100000u);

  const SectorNumber start = 8;
  const std::vector<SectorNumber> others = {10, 11, 12, 100};
  TestMedium medium(static_cast<SectorNumber>(image.size() / 512) + 40, /*sectorsPerCluster=*/4);
  medium.PlaceAround(start, image, others);
  // Claimed before the copy is taken, so the foreign sectors are already in it and the expected
  // list names only the file's own.
  for (const SectorNumber sector : others) medium.claims().SetClaim(sector);
  const ClaimMap before = medium.claims();

  CarveTiffRaw(medium.run(), start * 512);

  std::vector<SectorNumber> expected = FileSectors(start, static_cast<int64_t>(image.size()), others);
  const SectorNumber last = expected.back();
  // Fills up the last cluster: a last sector of 201 adds 202 and 203, while 203 adds nothing,
  // because 204 begins a new cluster.
  for (SectorNumber tail = last + 1; tail % 4 != 0; ++tail) expected.push_back(tail);
  EXPECT_EQ(medium.claims(), WithClaims(before, expected));
}

INSTANTIATE_TEST_SUITE_P(MadeByTools, TiffRealFile,
                         testing::Values(RealTiff{"LittleEndianStrips", kMakeLittleEndianStrips},
                                         RealTiff{"BigEndian", kMakeBigEndian},
                                         RealTiff{"WithExifAndGpsIfds", kMakeWithExifAndGpsIfds}),
                         [](const testing::TestParamInfo<RealTiff>& info) { return info.param.name; });

// Guards the real-file cases against a tool that ignores an option: they would still pass, but on
// files lacking the structures they are meant to cover.
TEST(TiffRawCarver, ToolOutputsHaveTheStructuresTheRealFileCasesRelyOn) {
  ScratchDir scratch;
  // The big-endian image has to be moved away first, since the next convert writes image.tif
  // again.
  scratch.RunOrFail(kMakeBigEndian + " && mv image.tif big.tif && " + kMakeWithExifAndGpsIfds +
                    " && exiftool -v2 image.tif > dump.txt");
  EXPECT_EQ(scratch.ReadFile("big.tif")[0], 0x4D);
  EXPECT_EQ(scratch.ReadFile("image.tif")[0], 0x49);
  const std::vector<uint8_t> dumpBytes = scratch.ReadFile("dump.txt");
  const std::string dump(dumpBytes.begin(), dumpBytes.end());
  // 150 rows at 16 per strip make ten strips.
  EXPECT_NE(dump.find("RowsPerStrip = 16"), std::string::npos) << "several strips";
  EXPECT_NE(dump.find("[ExifIFD directory"), std::string::npos);
  EXPECT_NE(dump.find("[GPS directory"), std::string::npos);
}

TEST(TiffRawCarver, SurvivesRandomDataAfterTheSignature) {
  // The longer prefixes also fix a first directory at 8 and its count of four or three entries, so
  // the random bytes land in the entries. The last one points to a directory at 16.
  ExpectRandomTailsAreSafe(CarveTiffRaw, {{0x49, 0x49, 0x2A, 0x00},
                                          {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00},
                                          {0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x03},
                                          {0x49, 0x49, 0x52, 0x4F, 0x10, 0x00, 0x00, 0x00}});
}

}  // namespace
}  // namespace quenrift
