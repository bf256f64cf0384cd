#include "carvers/png.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

struct Chunk {
  std::string type;
  uint32_t length;
};

// The signature and the chunks, each with length bytes of data and a CRC: a
// zero one (which only the chunks of the basic set get away with) or the right one.
std::vector<uint8_t> CraftPng(const std::vector<Chunk>& chunks, bool rightCrcs = false) {
  ByteWriter png;
  png.PutBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  for (const Chunk& chunk : chunks) {
    std::vector<uint8_t> typeAndData = ByteWriter().PutText(chunk.type).Fill(chunk.length, 0x5A).bytes();
    const uLong crc = rightCrcs ? crc32(crc32(0L, Z_NULL, 0), typeAndData.data(), static_cast<uInt>(typeAndData.size())) : 0;
    png.PutBe32(chunk.length).PutBytes(typeAndData).PutBe32(static_cast<uint32_t>(crc));
  }
  return png.bytes();
}

std::vector<uint8_t> MinimalPng(uint32_t idatLength) {
  return CraftPng({{"IHDR", 13}, {"IDAT", idatLength}, {"IEND", 0}});
}

// Places the file from sector start on around the sectors in others (which
// are claimed first) and carves it. With succeeds, the claims must be the
// file's sectors besides the others; otherwise as before.
void ExpectCarve(const std::vector<uint8_t>& file, bool succeeds, SectorNumber mediumSectors,
                 const std::vector<SectorNumber>& others = {}, SectorNumber start = 4) {
  TestMedium medium(mediumSectors);
  medium.PlaceAround(start, file, others);
  for (const SectorNumber sector : others) medium.claims().SetClaim(sector);
  const ClaimMap before = medium.claims();

  CarvePng(medium.run(), start * 512);

  if (succeeds) {
    EXPECT_EQ(medium.claims(), WithClaims(before, FileSectors(start, static_cast<int64_t>(file.size()), others)));
  } else {
    EXPECT_EQ(medium.claims(), before);
  }
}

SectorNumber SectorsFor(const std::vector<uint8_t>& file) { return static_cast<SectorNumber>(file.size() / 512) + 40; }

// Commands that make image.png in a scratch folder.
const std::string kMakeStripped = "convert -size 160x120 plasma: -strip image.png";
const std::string kMakePalette = "convert -size 160x120 plasma: -colors 16 -strip PNG8:image.png";
const std::string kMakeGammaAndChromaticities =
    "convert -size 160x120 plasma: -strip -define png:include-chunk=gAMA,cHRM,sRGB image.png";
const std::string kMakeNotStripped = "convert -size 160x120 plasma: image.png";

struct RealPng {
  std::string name;
  std::string commands;
  bool followed;
};
void PrintTo(const RealPng& file, std::ostream* out) { *out << file.name; }

class PngRealFile : public testing::TestWithParam<RealPng> {};

TEST_P(PngRealFile, ClaimsTheFileSectorsAcrossOthersOrNothing) {
  ScratchDir scratch;
  scratch.RunOrFail(GetParam().commands);
  const std::vector<uint8_t> image = scratch.ReadFile("image.png");
  ASSERT_GT(image.size(), 5000u);
  // Sectors other files own: at the start, inside the middles of long IDAT
  // chunks (claimed unread) and, for the larger files, near their ends.
  ExpectCarve(image, GetParam().followed, SectorsFor(image) + 150, {5, 13, 14, 70, 150});
}

INSTANTIATE_TEST_SUITE_P(MadeByTools, PngRealFile,
                         testing::Values(RealPng{"StrippedWithLongIdatChunks", kMakeStripped, true},
                                         RealPng{"Palette", kMakePalette, true},
                                         RealPng{"GammaAndChromaticities", kMakeGammaAndChromaticities, true},
                                         // bKGD, tIME and tEXt are taken by their CRCs.
                                         RealPng{"NotStripped", kMakeNotStripped, true}),
                         [](const testing::TestParamInfo<RealPng>& info) { return info.param.name; });

TEST(PngCarver, ToolOutputsHaveTheChunksTheRealFileCasesRelyOn) {
  ScratchDir scratch;
  scratch.RunOrFail(kMakeStripped + " && mv image.png long.png && " + kMakePalette + " && mv image.png pal.png && " +
                    kMakeGammaAndChromaticities + " && mv image.png gamma.png && " + kMakeNotStripped);
  const auto contains = [&](const std::string& file, const std::string& type) {
    const std::vector<uint8_t> bytes = scratch.ReadFile(file);
    return std::search(bytes.begin(), bytes.end(), type.begin(), type.end()) != bytes.end();
  };
  const std::vector<uint8_t> longPng = scratch.ReadFile("long.png");
  EXPECT_EQ(std::string(longPng.begin() + 33 + 4, longPng.begin() + 33 + 8), "IDAT");
  EXPECT_GE(ReadBe32(longPng.data() + 33), 4096u) << "the first IDAT spans many sectors";
  EXPECT_TRUE(contains("pal.png", "PLTE"));
  EXPECT_TRUE(contains("gamma.png", "gAMA"));
  EXPECT_TRUE(contains("gamma.png", "cHRM"));
  EXPECT_TRUE(contains("image.png", "tEXt"));
}

TEST(PngCarver, ChunkDataOfUpTo999996BytesIsFollowed) {
  for (const uint32_t length : {999996u, 999997u}) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> png = MinimalPng(length);
    ExpectCarve(png, length == 999996u, SectorsFor(png), {400, 1000, 1001});
  }
}

TEST(PngCarver, ClaimsUpToTheSectorHoldingTheEndChunksCrc) {
  // Choose the IDAT length so that IEND's CRC starts a new sector.
  const size_t beforeIdatData = 8 + 25 + 8;
  const uint32_t idat = static_cast<uint32_t>(1024 - beforeIdatData - 4 - 8);
  const std::vector<uint8_t> png = MinimalPng(idat);
  ASSERT_EQ(png.size(), 1024u + 4u);
  ExpectCarve(png, true, 16);
}

TEST(PngCarver, ChunkHeaderStraddlingASectorBoundaryIsParsed) {
  // The IDAT header starts at byte 508 of the file's first sector.
  const std::vector<uint8_t> shifted = CraftPng({{"IHDR", 13}, {"gAMA", 508 - 33 - 12}, {"IDAT", 300}, {"IEND", 0}});
  ASSERT_EQ(std::string(shifted.begin() + 512, shifted.begin() + 516), "IDAT");
  ExpectCarve(shifted, true, 16, {5});
}

TEST(PngCarver, ClaimsTheRestOfTheLastCluster) {
  const std::vector<uint8_t> png = MinimalPng(900);  // three sectors
  TestMedium medium(40, /*sectorsPerCluster=*/8);
  medium.Place(8, png);

  CarvePng(medium.run(), 8 * 512);

  EXPECT_EQ(medium.claims(), WithClaims(ClaimMap(medium.source().activeGeometry.lastSector), SectorSpan(8, 15)));
}

TEST(PngCarver, MiddleOfALongChunkIsClaimedWithoutBeingRead) {
  const std::vector<uint8_t> png = MinimalPng(999996);
  const SectorNumber lastFileSector = static_cast<SectorNumber>((png.size() - 1) / 512);
  struct Case {
    SectorNumber failingFileSector;
    bool succeeds;
  };
  // A read of file sector 1000 would fail, but it lies in the IDAT's middle,
  // far from every 64 KiB window the carver reads; the last sector is read.
  for (const Case c : {Case{1000, true}, Case{lastFileSector, false}}) {
    TestMedium medium(lastFileSector + 300);
    medium.Place(4, png);
    medium.volume().FailBytes((4 + c.failingFileSector) * 512 + 9, (4 + c.failingFileSector) * 512 + 9);
    const ClaimMap before = medium.claims();

    CarvePng(medium.run(), 4 * 512);

    const ClaimMap expected = c.succeeds ? WithClaims(before, SectorSpan(4, 4 + lastFileSector)) : before;
    EXPECT_EQ(medium.claims(), expected) << "failing file sector " << c.failingFileSector;
  }
}

TEST(PngCarver, EndOfTheMediumKeepsAFinalEndChunkButFailsEverythingElse) {
  // Only IEND's CRC lies in the file's seventh sector.
  const std::vector<uint8_t> png = MinimalPng(3019);
  ASSERT_EQ(png.size(), 6u * 512u + 4u);
  struct Case {
    std::string name;
    std::vector<uint8_t> file;
    SectorNumber mediumSectors;  // the file starts at sector 4
    std::optional<SectorNumber> lastClaimed;
  };
  const std::vector<uint8_t> longChunk = MinimalPng(20000);
  for (const Case& c : {
           // The medium ends where IEND's CRC would begin.
           Case{"EndChunkCut", png, 4 + 6, SectorNumber{9}},
           Case{"DataChunkCut", png, 4 + 5, std::nullopt},
           Case{"MiddleClaimRunsOffTheMedium", longChunk, 4 + 20, std::nullopt},
       }) {
    TestMedium medium(c.mediumSectors);
    const size_t room = static_cast<size_t>((c.mediumSectors - 4) * 512);
    medium.Place(4, std::vector<uint8_t>(c.file.begin(),
                                         c.file.begin() + static_cast<std::ptrdiff_t>(std::min(room, c.file.size()))));
    const ClaimMap before = medium.claims();

    CarvePng(medium.run(), 4 * 512);

    const ClaimMap expected = c.lastClaimed ? WithClaims(before, SectorSpan(4, *c.lastClaimed)) : before;
    EXPECT_EQ(medium.claims(), expected) << c.name;
  }
}

TEST(PngCarver, OtherChunksAreFollowedWhenTheirCrcHolds) {
  const std::vector<uint8_t> png =
      CraftPng({{"IHDR", 13}, {"pHYs", 9}, {"tEXt", 700}, {"IDAT", 3000}, {"zTXt", 40}, {"IEND", 0}}, true);
  // The tEXt chunk runs over a sector another file owns.
  ExpectCarve(png, true, SectorsFor(png), {6});
}

TEST(PngCarver, FilesWithBrokenChunksOrStartsFail) {
  const std::vector<std::vector<uint8_t>> files = {
      CraftPng({{"IHDR", 13}, {"pHYs", 9}, {"IDAT", 100}, {"IEND", 0}}),
      CraftPng({{"IHDR", 13}, {"tEXt", 20}, {"IDAT", 100}, {"IEND", 0}}),
      CraftPng({{"IHDR", 13}, {"idat", 100}, {"IEND", 0}}),  // chunk types are case-sensitive
      CraftPng({{"IHDR", 13}, {"IDAT", 100}, {"I3ND", 0}}, true),  // a type is four letters
      ByteWriter().PutBytes({0x89, 'P', 'N', 'X'}).PutBytes(MinimalPng(10)).bytes(),
  };
  for (const std::vector<uint8_t>& file : files) ExpectCarve(file, false, 16, {6});
}

TEST(PngCarver, ShortReadOfTheFirstSectorOrOfAChunksEndFails) {
  // The IDAT's end lies beyond the first 64 KiB window the carver reads.
  const std::vector<uint8_t> png = MinimalPng(100000);
  const SectorNumber lastFileSector = static_cast<SectorNumber>((png.size() - 1) / 512);
  for (const SectorNumber failing : {SectorNumber{0}, lastFileSector}) {
    TestMedium medium(lastFileSector + 300);
    medium.Place(4, png);
    medium.volume().FailBytes((4 + failing) * 512 + 100, (4 + failing) * 512 + 100);
    const ClaimMap before = medium.claims();

    CarvePng(medium.run(), 4 * 512);

    EXPECT_EQ(medium.claims(), before) << "failing file sector " << failing;
  }
}

TEST(PngCarver, SurvivesRandomDataAfterTheSignature) {
  ExpectRandomTailsAreSafe(CarvePng,
                           {{0x89, 'P', 'N', 'G'},
                            {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
                            {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0x10, 0, 'I', 'D', 'A', 'T'}});
}

}  // namespace
}  // namespace quenrift
