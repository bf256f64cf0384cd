#include "carvers/jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/scratch_dir.h"
#include "helpers/test_medium.h"

namespace quenrift {
namespace {

// SOI, a quantisation-table segment, the start-of-scan header and its body,
// then scanBytes of entropy data free of 0xFF, then EOI. The header part is
// kHeaderBytes long, so the EOI's FF lies at kHeaderBytes + scanBytes.
constexpr size_t kHeaderBytes = 2 + 4 + 65 + 4;

std::vector<uint8_t> CraftJpeg(size_t scanBytes) {
  return ByteWriter()
      .PutBytes({0xFF, 0xD8})
      .PutBytes({0xFF, 0xDB})
      .PutBe16(0x43)
      .Fill(65, 0x01)
      .PutBytes({0xFF, 0xDA, 0x00, 0x0C})
      .Fill(scanBytes, 0x55)
      .PutBytes({0xFF, 0xD9})
      .bytes();
}

// Commands that make photo.jpg in a scratch folder.
const std::string kMakeJfif = "convert -size 320x240 plasma: -quality 92 photo.jpg";
const std::string kMakeExifWithThumbnail = kMakeJfif +
                                           " && convert photo.jpg -resize 64x48 thumb.jpg"
                                           " && exiftool -q -overwrite_original '-ThumbnailImage<=thumb.jpg' photo.jpg";
const std::string kMakeWithoutApp0OrApp1 = kMakeJfif + " && exiftool -q -overwrite_original -all= photo.jpg";

struct RealJpeg {
  std::string name;
  std::string commands;  // make photo.jpg in the scratch folder
};
void PrintTo(const RealJpeg& file, std::ostream* out) { *out << file.name; }

class JpegRealFile : public testing::TestWithParam<RealJpeg> {};

TEST_P(JpegRealFile, ClaimsExactlyTheFileSectorsAcrossSectorsOthersOwn) {
  ScratchDir scratch;
  scratch.RunOrFail(GetParam().commands);
  const std::vector<uint8_t> photo = scratch.ReadFile("photo.jpg");
  ASSERT_GT(photo.size(), 20000u);
  ASSERT_EQ(photo[photo.size() - 2], 0xFF);
  ASSERT_EQ(photo.back(), 0xD9);

  const SectorNumber start = 6;
  const std::vector<SectorNumber> others = {8, 9, 30};
  TestMedium medium(static_cast<SectorNumber>(photo.size() / 512) + 40);
  medium.PlaceAround(start, photo, others);
  for (const SectorNumber sector : others) medium.claims().SetClaim(sector);
  const ClaimMap before = medium.claims();

  CarveJpeg(medium.run(), start * 512);

  EXPECT_EQ(medium.claims(), WithClaims(before, FileSectors(start, static_cast<int64_t>(photo.size()), others)));
}

INSTANTIATE_TEST_SUITE_P(
    MadeByTools, JpegRealFile,
    testing::Values(RealJpeg{"Jfif", kMakeJfif},
                    RealJpeg{"Progressive", "convert -size 320x240 plasma: -quality 92 -interlace Plane photo.jpg"},
                    // The thumbnail's own FF D9 lies inside APP1 and must be skipped with the segment.
                    RealJpeg{"ExifWithThumbnail", kMakeExifWithThumbnail},
                    // No APP0 or APP1: the kind the carving pass leaves for its second walk.
                    RealJpeg{"WithoutApp0OrApp1", kMakeWithoutApp0OrApp1}),
    [](const testing::TestParamInfo<RealJpeg>& info) { return info.param.name; });

TEST(JpegCarver, ToolOutputsHaveTheMarkersTheRealFileCasesRelyOn) {
  ScratchDir scratch;
  scratch.RunOrFail(kMakeExifWithThumbnail + " && mv photo.jpg exif.jpg && " + kMakeWithoutApp0OrApp1);
  const std::vector<uint8_t> exif = scratch.ReadFile("exif.jpg");
  size_t firstEnd = 0;
  while (firstEnd + 1 < exif.size() && !(exif[firstEnd] == 0xFF && exif[firstEnd + 1] == 0xD9)) ++firstEnd;
  EXPECT_LT(firstEnd / 512, (exif.size() - 1) / 512) << "the thumbnail ends in an earlier sector than the image";

  const std::vector<uint8_t> bare = scratch.ReadFile("photo.jpg");
  ASSERT_GT(bare.size(), 4u);
  EXPECT_EQ(bare[2], 0xFF);
  EXPECT_NE(bare[3], 0xE0);
  EXPECT_NE(bare[3], 0xE1);
}

TEST(JpegCarver, FindsAnEndMarkerSplitAcrossSectorsWithAClaimedSectorBetween) {
  // FF is the last byte of the file's second sector, D9 the first of its third.
  const std::vector<uint8_t> jpeg = CraftJpeg(1023 - kHeaderBytes);
  ASSERT_EQ(jpeg.size(), 1025u);
  TestMedium medium(16);
  medium.PlaceAround(3, jpeg, {5});
  medium.claims().SetClaim(5);
  const ClaimMap before = medium.claims();

  CarveJpeg(medium.run(), 3 * 512);

  EXPECT_EQ(medium.claims(), WithClaims(before, {3, 4, 6}));
}

TEST(JpegCarver, ClaimsTheRestOfTheLastClusterAndFollowsLongSegments) {
  // A 65,535-byte APP segment is loaded across many sectors before the scan.
  const std::vector<uint8_t> jpeg = ByteWriter()
                                        .PutBytes({0xFF, 0xD8, 0xFF, 0xE1})
                                        .PutBe16(0xFFFF)
                                        .Fill(0xFFFD, 0x00)
                                        .PutBytes({0xFF, 0xDA, 0x00, 0x0C})
                                        .Fill(700, 0x55)
                                        .PutBytes({0xFF, 0xD9})
                                        .bytes();
  TestMedium medium(200, /*sectorsPerCluster=*/8);
  medium.Place(16, jpeg);
  const SectorNumber last = 16 + static_cast<SectorNumber>((jpeg.size() - 1) / 512);
  ASSERT_NE((last + 1) % 8, 0) << "the file must end inside a cluster";

  CarveJpeg(medium.run(), 16 * 512);

  const SectorNumber clusterEnd = (last / 8 + 1) * 8 - 1;
  EXPECT_EQ(medium.claims(),
            WithClaims(ClaimMap(medium.source().activeGeometry.lastSector), SectorSpan(16, clusterEnd)));
}

struct BrokenJpeg {
  std::string name;
  std::vector<uint8_t> bytes;
};
void PrintTo(const BrokenJpeg& file, std::ostream* out) { *out << file.name; }

class JpegBrokenFile : public testing::TestWithParam<BrokenJpeg> {};

TEST_P(JpegBrokenFile, FailsAndLeavesTheClaimMapAsBefore) {
  TestMedium medium(16);
  medium.Place(2, GetParam().bytes);
  medium.claims().SetClaim(4);
  medium.claims().SetClaim(12);
  const ClaimMap before = medium.claims();

  CarveJpeg(medium.run(), 2 * 512);

  EXPECT_EQ(medium.claims(), before);
}

std::vector<uint8_t> WithSegmentLength(uint16_t length) {
  return ByteWriter()
      .PutBytes({0xFF, 0xD8, 0xFF, 0xDB})
      .PutBe16(length)
      .Fill(2000, 0xFF)
      .PutBytes({0xFF, 0xD9})
      .bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, JpegBrokenFile,
    testing::Values(BrokenJpeg{"SegmentLengthTwo", WithSegmentLength(2)},
                    BrokenJpeg{"SegmentLengthOne", WithSegmentLength(1)},
                    BrokenJpeg{"SegmentLengthZero", WithSegmentLength(0)},
                    BrokenJpeg{"SegmentNotStartingWithFF", ByteWriter()
                                                               .PutBytes({0xFF, 0xD8, 0xFF, 0xDB})
                                                               .PutBe16(0x43)
                                                               .Fill(65)
                                                               .PutBytes({0x00, 0xDA})
                                                               .Fill(900, 0x55)
                                                               .PutBytes({0xFF, 0xD9})
                                                               .bytes()},
                    BrokenJpeg{
                        "SignatureLost",
                        ByteWriter().PutBytes({0xFF, 0xD8, 0x00, 0xDA}).Fill(600).PutBytes({0xFF, 0xD9}).bytes()},
                    // The end of the medium (sector 15) comes before the segment's end and before EOI.
                    BrokenJpeg{"SegmentRunsOffTheMedium",
                               ByteWriter().PutBytes({0xFF, 0xD8, 0xFF, 0xE1}).PutBe16(0xFFFF).Fill(6000).bytes()},
                    BrokenJpeg{"ScanRunsOffTheMedium",
                               ByteWriter().PutBytes({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x0C}).Fill(6000, 0x55).bytes()}),
    [](const testing::TestParamInfo<BrokenJpeg>& info) { return info.param.name; });

TEST(JpegCarver, ShortReadsInTheSegmentsOrTheScanFailTheAttempt) {
  // A 65,535-byte segment fills sectors 0-128 of the file, the scan runs to
  // sector 520. The carver reads through 64 KiB windows that start at the
  // first sector it lacks: a bad file sector 200 fails the window read at
  // sector 128 (segment walk), a bad sector 300 the one at sector 256 (scan).
  const std::vector<uint8_t> jpeg = ByteWriter()
                                        .PutBytes({0xFF, 0xD8, 0xFF, 0xE1})
                                        .PutBe16(0xFFFF)
                                        .Fill(0xFFFD)
                                        .PutBytes({0xFF, 0xDA, 0x00, 0x0C})
                                        .Fill(200000, 0x55)
                                        .PutBytes({0xFF, 0xD9})
                                        .bytes();
  for (const SectorNumber failing : {SectorNumber{0}, SectorNumber{200}, SectorNumber{300}}) {
    TestMedium medium(700);
    medium.Place(0, jpeg);
    medium.volume().FailBytes(failing * 512 + 7, failing * 512 + 7);
    const ClaimMap before = medium.claims();

    CarveJpeg(medium.run(), 0);

    EXPECT_EQ(medium.claims(), before) << "failing sector " << failing;
  }
  TestMedium intact(700);
  intact.Place(0, jpeg);
  CarveJpeg(intact.run(), 0);
  EXPECT_TRUE(intact.claims().IsClaimed(static_cast<SectorNumber>(jpeg.size() / 512)));
}

TEST(JpegCarver, HitInsideAClaimedSectorIsNotCarved) {
  TestMedium medium(16);
  medium.Place(2, CraftJpeg(100));
  medium.claims().SetClaim(2);
  const ClaimMap before = medium.claims();
  const int64_t readsBefore = medium.volume().Reads();

  CarveJpeg(medium.run(), 2 * 512);

  EXPECT_EQ(medium.claims(), before);
  EXPECT_EQ(medium.volume().Reads(), readsBefore);
}

TEST(JpegCarver, ScanEndsWithinTwentyMebibytesOfHeldData) {
  constexpr size_t kLimit = 20971520;
  struct Case {
    size_t endMarkerAt;  // file position of the D9
    bool claimed;
  };
  // The scan may still take the sector that starts at 20 MiB; a marker in the
  // sector after it is never reached.
  for (const Case& c : {Case{kLimit + 100, true}, Case{kLimit + 512 + 100, false}}) {
    const std::vector<uint8_t> jpeg = CraftJpeg(c.endMarkerAt - 1 - kHeaderBytes);
    ASSERT_EQ(jpeg.size(), c.endMarkerAt + 1);
    const SectorNumber fileSectors = static_cast<SectorNumber>(c.endMarkerAt / 512) + 1;
    TestMedium medium(fileSectors + 4);
    medium.Place(0, jpeg);
    const ClaimMap before = medium.claims();

    CarveJpeg(medium.run(), 0);

    const ClaimMap expected = c.claimed ? WithClaims(before, SectorSpan(0, fileSectors - 1)) : before;
    EXPECT_TRUE(medium.claims() == expected) << "end marker at " << c.endMarkerAt;
    if (c.claimed) {
      // Progress names the next sector to take, every 200 sectors held.
      ASSERT_EQ(medium.observer().carverProgress.size(), static_cast<size_t>(fileSectors / 200));
      EXPECT_EQ(medium.observer().carverProgress.front(), 200);
      EXPECT_EQ(medium.observer().carverProgress.back(), fileSectors / 200 * 200);
    }
  }
}

TEST(JpegCarver, SegmentsReachingTheScanLimitFailEvenWhenAScanFollows) {
  // An erased medium of 0xFF bytes reads as an endless chain of 65,535-byte
  // segments (a header every 65,537 bytes). The walk stops at the scan limit
  // instead of following them, so a scan placed after it is never reached.
  std::vector<uint8_t> bytes(22 * 1024 * 1024, 0xFF);
  bytes[1] = 0xD8;
  const size_t scanHeaderAt = 2 + 320 * size_t{65537};
  ASSERT_GT(scanHeaderAt, 20971520u);
  const std::vector<uint8_t> scan =
      ByteWriter().PutBytes({0xFF, 0xDA, 0x00, 0x0C}).Fill(100, 0x55).PutBytes({0xFF, 0xD9}).bytes();
  std::copy(scan.begin(), scan.end(), bytes.begin() + static_cast<std::ptrdiff_t>(scanHeaderAt));
  TestMedium medium(std::move(bytes));
  const ClaimMap before = medium.claims();

  CarveJpeg(medium.run(), 0);

  EXPECT_EQ(medium.claims(), before);
}

TEST(JpegCarver, SurvivesRandomDataAfterTheSignature) {
  ExpectRandomTailsAreSafe(
      CarveJpeg, {{0xFF, 0xD8, 0xFF}, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}, {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x0C}});
}

}  // namespace
}  // namespace quenrift
