/*
 * Checks that the RIFF carver takes a file's length from the size field in its header and claims
 * the sectors that length covers, whatever the form type. RiffFile makes headers with chosen sizes
 * for the edge cases, while sox and ffmpeg make real files whose size field is first compared with
 * their true length. CarvePlaced runs the carver and returns the claims before and after, along
 * with the progress reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carvers/riff.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"
#include "support/endian.h"

namespace quenrift {
namespace {

// riffSize need not match bytesWritten, so a single sector can state a file of any length.
std::vector<uint8_t> RiffFile(const std::string& formType, uint32_t riffSize, size_t bytesWritten = 512) {
  return ByteWriter().PutText("RIFF").PutLe32(riffSize).PutText(formType).PadTo(bytesWritten, 0x5A).bytes();
}

struct RealRiff {
  const char* name;
  const char* command;
};

class RiffCarverRealFile : public testing::TestWithParam<RealRiff> {};

TEST_P(RiffCarverRealFile, ClaimsExactlyTheFileAcrossForeignSectors) {
  ScratchDir dir;
  dir.RunOrFail(GetParam().command);
  const std::vector<uint8_t> file = dir.ReadFile(GetParam().name);
  ASSERT_GE(file.size(), 8u);
  ASSERT_EQ(ReadLe32(file.data() + 4) + 8u, file.size()) << "the tool wrote a RIFF size that is not the file's";

  const Placement placement{.sectors = static_cast<SectorNumber>(file.size() / 512) + 40,
                            .first = 9,
                            .skip = {11, 12, 30},
                            .sectorsPerCluster = 4};
  const CarveOutcome outcome = CarvePlaced(CarveRiff, file, placement);
  EXPECT_EQ(outcome.claimed,
            Union(WithClusterTail(FileSectors(placement.first, static_cast<int64_t>(file.size()), placement.skip), 4),
                  placement.skip));
}

// Test names may hold only letters, digits and underscores, so substr(4) cuts "out." and leaves
// "wav" or "avi". A new entry needs a file name with a four-character start to drop.
INSTANTIATE_TEST_SUITE_P(
    Tools, RiffCarverRealFile,
    testing::Values(RealRiff{"out.wav", "sox -n -r 8000 -c 1 out.wav synth 1 sine 440"},
                    RealRiff{"out.avi",
                             "ffmpeg -loglevel error -f lavfi -i testsrc=duration=1:size=64x64 -c:v mjpeg out.avi"}),
    [](const testing::TestParamInfo<RealRiff>& info) { return std::string(info.param.name).substr(4); });

TEST(RiffCarver, ClaimsTheSectorsTheSizeFieldCovers) {
  struct Case {
    uint32_t riffSize;
    SectorNumber lastClaimed;  // the file starts at sector 4 of 32
  };
  // The length is the field plus 8 in 32-bit arithmetic: 1016 gives 1024 bytes, sectors 4 and 5.
  // Even a length of 0 claims the first sector.
  const Case cases[] = {
      {1016, 5},         // exactly two sectors
      {1017, 6},         // one byte into the third
      {0, 4},            // header only
      {0xFFFFFFF8u, 4},  // the 32-bit length wraps to 0
      {0xFFFFFFFFu, 4},  // ... and to 7
      {0xFFFFFFF7u, 31}, // the longest length that does not wrap runs to the end of the medium
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.riffSize);
    const CarveOutcome outcome = CarvePlaced(CarveRiff, RiffFile("WAVE", c.riffSize), {.sectors = 32, .first = 4});
    EXPECT_EQ(outcome.claimed, SectorSpan(4, c.lastClaimed));
  }
}

TEST(RiffCarver, EveryFormTypeIsClaimedAlike) {
  for (const char* formType : {"AVI ", "WAVE", "ACON", "CDXA", "XXXX"}) {
    SCOPED_TRACE(formType);
    const CarveOutcome outcome =
        CarvePlaced(CarveRiff, RiffFile(formType, 3000), {.sectors = 32, .first = 4, .skip = {6}});
    EXPECT_EQ(outcome.claimed, SectorSpan(4, 10));  // six own sectors around the foreign sector 6
  }
}

TEST(RiffCarver, FileCutOffByTheEndOfTheMediumKeepsItsSectors) {
  // The header states 100008 bytes, or 196 sectors, but only five are left on the medium.
  const CarveOutcome outcome =
      CarvePlaced(CarveRiff, RiffFile("CDXA", 100000), {.sectors = 32, .first = 27, .sectorsPerCluster = 8});
  EXPECT_EQ(outcome.claimed, SectorSpan(27, 31));
}

TEST(RiffCarver, ReportsProgressEvery200SectorsCovered) {
  // The field plus 8 is exactly 450 sectors. Progress is given as sector numbers on the medium, 3
  // + 200 and 3 + 400, not as counts.
  const CarveOutcome outcome = CarvePlaced(CarveRiff, RiffFile("AVI ", 450 * 512 - 8), {.sectors = 500, .first = 3});
  EXPECT_EQ(outcome.claimed, SectorSpan(3, 452));
  EXPECT_EQ(outcome.progress, (std::vector<SectorNumber>{203, 403}));
}

TEST(RiffCarver, FailedAttemptsLeaveTheClaimsAsTheyWere) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::optional<SectorNumber> unreadable;
  };
  const Case cases[] = {
      {"not RIFF", ByteWriter().PutText("RIFX").PutLe32(5000).PutText("WAVE").PadTo(512).bytes(), std::nullopt},
      {"first sector unreadable", RiffFile("WAVE", 5000), SectorNumber{5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome =
        CarvePlaced(CarveRiff, c.file, {.sectors = 32, .first = 5, .skip = {7}, .unreadable = c.unreadable});
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(RiffCarver, HitInsideAnotherFileIsLeftAlone) {
  TestMedium medium(16);
  medium.Place(2, RiffFile("WAVE", 5000));
  // The start sector now belongs to another file, so the carver must return before reading
  // anything; the equal read counts check that.
  medium.claims().SetClaim(2);
  const ClaimMap before = medium.claims();
  const int64_t readsBefore = medium.volume().Reads();
  CarveRiff(medium.run(), 2 * 512);
  EXPECT_EQ(medium.claims(), before);
  EXPECT_EQ(medium.volume().Reads(), readsBefore);
}

TEST(RiffCarver, RandomBytesAfterTheSignatureAreSafe) {
  // The size bytes are little-endian 0x0FFFFFF0, just under 256 MiB. The literal is split because
  // the A of "AVI " would otherwise be read as another hex digit of \x0F.
  ExpectRandomTailsAreSafe(CarveRiff, {BytesOf("RIFF"), BytesOf("RIFF\xF0\xFF\xFF\x0F" "AVI ")});
}

}  // namespace
}  // namespace quenrift
