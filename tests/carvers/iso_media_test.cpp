/*
 * Tests CarveMp4, which follows the chain of top-level boxes from ftyp by their size fields and
 * claims the sectors up to where the chain stops. Files from ffmpeg and files assembled with
 * PutBox and FileTypeBox are placed on a medium, and ExpectedClaims turns the expected end of the
 * walk into sectors. That end may lie before the last byte placed, so each test works it out
 * separately. Cases where the chain breaks off must restore the earlier claims.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "carvers/iso_media.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "support/endian.h"

namespace quenrift {
namespace {

// Appends a box of the given type and size, its body filled with noise.
ByteWriter& PutBox(ByteWriter& file, const std::string& type, uint32_t size, uint32_t seed = 1) {
  // The size includes the 8-byte header, so it must be at least 8; anything smaller would wrap
  // around in the unsigned subtraction. A size of 8 gives an empty body.
  const std::vector<uint8_t> body = SeededBytes(size - 8, seed);
  return file.PutBe32(size).PutText(type).PutBytes(body);
}

ByteWriter FileTypeBox(uint32_t size = 24) {
  ByteWriter file;
  // These fields take exactly 24 bytes, the smallest size to ask for; a larger one is reached by
  // padding.
  file.PutBe32(size).PutText("ftypisom").PutBe32(0x200).PutText("isommp41");
  file.PadTo(size);
  return file;
}

SectorNumber SectorsFor(const std::vector<uint8_t>& file, uint32_t bytesPerSector = 512) {
  // Adding one covers a partly filled last sector; a file that is an exact multiple gets one spare
  // sector.
  return static_cast<SectorNumber>(file.size() / bytesPerSector) + 1;
}

std::vector<SectorNumber> ExpectedClaims(const Placement& placement, int64_t fileEnd) {
  return Union(WithClusterTail(FileSectors(placement.first, fileEnd, placement.skip, placement.bytesPerSector),
                               placement.sectorsPerCluster),
               placement.skip);
}

// Where the first top-level box of the given type begins, or the file's size.
int64_t FirstBoxOfType(const std::vector<uint8_t>& file, const std::string& type) {
  // Each step adds the 32-bit size at the start of a box, so this suits only files whose top-level
  // boxes state their real size there. A size of 0 would keep the loop in place for good.
  size_t at = 0;
  while (at + 8 <= file.size()) {
    if (std::equal(type.begin(), type.end(), file.begin() + static_cast<std::ptrdiff_t>(at) + 4)) break;
    at += ReadBe32(file.data() + at);
  }
  return static_cast<int64_t>(std::min(at, file.size()));
}

// The command is appended directly after "size=", so it must start with the frame size of the test
// picture, and it must end by writing the file called name.
struct RealMedia {
  const char* name;
  const char* command;
};

class IsoMediaRealFile : public testing::TestWithParam<RealMedia> {};

// Plain files end with their last box; a fragmented file ends where its
// first movie fragment (moof) begins, and the fragments are not claimed.
TEST_P(IsoMediaRealFile, IsClaimedToTheEndOfItsLastFollowedBoxAcrossForeignSectors) {
  ScratchDir dir;
  dir.RunOrFail(std::string("ffmpeg -loglevel error -f lavfi -i testsrc=duration=1:size=") + GetParam().command);
  const std::vector<uint8_t> file = dir.ReadFile(GetParam().name);
  const int64_t end = FirstBoxOfType(file, "moof");

  const Placement placements[] = {
      {.sectors = SectorsFor(file) + 16, .first = 3},
      {.sectors = SectorsFor(file) + 40, .first = 8, .skip = {9, 10, 33}, .sectorsPerCluster = 8},
      {.sectors = SectorsFor(file, 4096) + 8, .first = 2, .skip = {3}, .sectorsPerCluster = 2, .bytesPerSector = 4096},
  };
  for (const Placement& placement : placements) {
    SCOPED_TRACE(testing::Message() << placement.bytesPerSector << "-byte sectors");
    EXPECT_EQ(CarvePlaced(CarveMp4, file, placement).claimed, ExpectedClaims(placement, end));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, IsoMediaRealFile,
    testing::Values(
        RealMedia{"plain.mp4", "320x240 -vf noise=alls=60:allf=t -c:v mpeg4 -q:v 2 plain.mp4"},
        RealMedia{"faststart.mp4", "64x64 -movflags +faststart faststart.mp4"},
        RealMedia{"phone.3gp", "64x64 -f 3gp -c:v h263 -s 176x144 phone.3gp"},
        RealMedia{"fragmented.mp4", "64x64 -movflags frag_keyframe+empty_moov fragmented.mp4"}),
    [](const testing::TestParamInfo<RealMedia>& info) {
      // Test names in GoogleTest may hold only letters, digits and underscores, so the dot has to
      // go.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

// ftyp, free, a 3 MB mdat and moov, ending on a sector boundary, then data
// of another kind: the sector read only to see the next header goes back,
// and the mdat's inner sectors are claimed without being read.
TEST(IsoMediaCarver, FileBeforeUnrelatedDataIsClaimedToTheLastByteOfMoov) {
  ByteWriter writer = FileTypeBox();
  PutBox(writer, "free", 8);
  PutBox(writer, "mdat", 3000000, 2);
  // The boxes so far take 3,000,032 bytes, which makes moov 71,968 bytes long and ends it at byte
  // 3,072,000, exactly 6,000 sectors in.
  PutBox(writer, "moov", static_cast<uint32_t>(6000 * 512 - writer.size()), 3);
  std::vector<uint8_t> file = writer.bytes();
  const int64_t end = static_cast<int64_t>(file.size());
  file.resize(file.size() + 4096, 0x4A);

  // In the first placement, bad sector 3000 is file sector 2996, deep inside mdat, so the carve
  // succeeds only if that sector is not read. In the second, the three foreign sectors push the
  // last file sector to 6010, and the cluster tail extends the claims to 6015.
  const Placement placements[] = {
      {.sectors = 6100, .first = 4, .unreadable = 3000},
      {.sectors = 6200, .first = 8, .skip = {10, 2000, 6007}, .sectorsPerCluster = 8},
  };
  for (const Placement& placement : placements) {
    SCOPED_TRACE(placement.sectorsPerCluster);
    EXPECT_EQ(CarvePlaced(CarveMp4, file, placement).claimed, ExpectedClaims(placement, end));
  }
}

TEST(IsoMediaCarver, WalkEndsAtTheFirstBoxItDoesNotFollow) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int64_t end;
  };
  std::vector<Case> cases;
  {
    ByteWriter file = FileTypeBox();
    PutBox(file, "moov", 900);
    const int64_t end = static_cast<int64_t>(file.size());
    PutBox(file, "moof", 600);
    PutBox(file, "mdat", 2000);
    cases.push_back({"movie fragment after moov", file.bytes(), end});
  }
  {
    ByteWriter file = FileTypeBox();
    for (const char* type : {"isom", "free", "uuid", "mdat", "moov", "wide"}) PutBox(file, type, 700);
    const int64_t end = static_cast<int64_t>(file.size());
    PutBox(file, "skip", 600);
    cases.push_back({"all six followed types, then skip", file.bytes(), end});
  }
  {
    ByteWriter file = FileTypeBox();
    PutBox(file, "free", 1000);
    // A size field of 1 is taken as a plain step of one byte, not as the sign of a 64-bit size.
    // The header then read at byte 1025 has "dat" and a zero byte as its type, which is not
    // followed.
    const int64_t end = static_cast<int64_t>(file.size()) + 1;
    file.PutBe32(1).PutText("mdat").PutBe64(5000).Fill(4984, 0x11);
    cases.push_back({"mdat with a 64-bit size: one byte on, then no followed type", file.bytes(), end});
  }
  {
    ByteWriter file = FileTypeBox();
    PutBox(file, "free", 1000);
    const int64_t end = static_cast<int64_t>(file.size());
    file.PutBe32(0).PutText("mdat").Fill(3000, 0x11);
    cases.push_back({"followed type of size 0", file.bytes(), end});
  }
  {
    ByteWriter file = FileTypeBox();
    // The step of three leads from byte 24 to 27. The type read there starts at byte 31 with the
    // last letter of "free", so the walk ends.
    const int64_t end = static_cast<int64_t>(file.size()) + 3;
    file.PutBe32(3).PutText("free").Fill(2000);
    cases.push_back({"followed type of size 3: three bytes on", file.bytes(), end});
  }
  // This is the largest file-type box accepted; the next test shows that 256 bytes are refused.
  cases.push_back({"file-type box of 255 bytes alone", FileTypeBox(255).Fill(700).bytes(), 255});

  const Placement placement{.sectors = 64, .first = 3, .skip = {5}, .sectorsPerCluster = 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CarvePlaced(CarveMp4, c.file, placement).claimed, ExpectedClaims(placement, c.end));
  }
}

TEST(IsoMediaCarver, FilesThatCannotBeFollowedLeaveNoClaims) {
  ByteWriter whole = FileTypeBox();
  PutBox(whole, "free", 8);
  PutBox(whole, "mdat", 100000, 2);
  PutBox(whole, "moov", 3000, 3);
  const std::vector<uint8_t>& file = whole.bytes();
  const auto firstSectors = [&file](SectorNumber sectors) {
    return std::vector<uint8_t>(file.begin(), file.begin() + sectors * 512);
  };
  std::vector<uint8_t> noFileType = file;
  noFileType[7] = 'q';
  std::vector<uint8_t> leadingByte = file;
  leadingByte[0] = 1;

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Placement placement;
  };
  // For the two cut files the medium holds just the sectors given: 103 sectors less the two before
  // the start and the foreign one leave 100. The moov header lies at byte 100,032, in file sector
  // 195, and has to be read, so an unreadable sector there ends the attempt.
  const Case cases[] = {
      {"file-type box of 256 bytes", FileTypeBox(256).Fill(2000).bytes(), {.sectors = 32, .first = 2}},
      {"no ftyp", noFileType, {.sectors = 300, .first = 2}},
      {"leading byte not zero", leadingByte, {.sectors = 300, .first = 2}},
      {"cut off inside mdat", firstSectors(100), {.sectors = 103, .first = 2, .skip = {4}}},
      {"cut off inside moov", firstSectors(200), {.sectors = 203, .first = 2, .skip = {4}}},
      {"unreadable sector at moov", file, {.sectors = 300, .first = 2, .unreadable = 2 + 100032 / 512}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome = CarvePlaced(CarveMp4, c.file, c.placement);
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

// A box header that crosses into the next sector leaves more than a sector of
// the box held; the sectors claimed ahead must not stand for those bytes.
TEST(IsoMediaCarver, LongBoxAfterHeaderCrossingSectorBoundaryIsFollowed) {
  // The free box is sized so that the mdat header begins headerAt bytes into the file's second
  // sector. Up to 504 its 8 bytes still fit; from 505 on they cross into the third.
  for (uint32_t headerAt = 500; headerAt < 512; ++headerAt) {
    // These are bytes beyond four whole sectors, which shift where mdat ends. With headerAt 505
    // and 6 extra bytes it ends at byte 3,071, so the moov header crosses a sector boundary as
    // well.
    for (const uint32_t pastSectors : {0u, 1u, 3u, 6u, 200u}) {
      ByteWriter writer = FileTypeBox();
      PutBox(writer, "free", headerAt + 512 - 24);
      PutBox(writer, "mdat", 4 * 512 + pastSectors);
      PutBox(writer, "moov", 100);
      const std::vector<uint8_t>& file = writer.bytes();
      SCOPED_TRACE(testing::Message() << "header at " << headerAt << ", " << pastSectors << " past whole sectors");
      const Placement placement{.sectors = 24, .first = 1};
      EXPECT_EQ(CarvePlaced(CarveMp4, file, placement).claimed, ExpectedClaims(placement, int64_t(file.size())));
    }
  }
}

// Past 60 sectors the buffer drops what lies behind the walk and reports the
// next sector; a long run of small boxes is followed to its end all the same.
TEST(IsoMediaCarver, LongChainOfSmallBoxesIsCompactedWithProgressReports) {
  ByteWriter writer = FileTypeBox();
  for (uint32_t i = 0; i < 300; ++i) PutBox(writer, "free", 400, i);
  PutBox(writer, "moov", 1000);
  const std::vector<uint8_t>& file = writer.bytes();
  const Placement placement{.sectors = 300, .first = 6, .skip = {100}};

  const CarveOutcome outcome = CarvePlaced(CarveMp4, file, placement);
  EXPECT_EQ(outcome.claimed, ExpectedClaims(placement, static_cast<int64_t>(file.size())));
  // The first compaction comes after box 77 ends at byte 30,824, in the 61st
  // sector of the file; the sector after it is next.
  ASSERT_GT(outcome.progress.size(), 1u);
  // Foreign sector 100 lies after this point, so it does not shift the number: 6 + 61 = 67.
  EXPECT_EQ(outcome.progress.front(), placement.first + 61);
}

TEST(IsoMediaCarver, RandomBytesAfterTheSignatureAreHandledSafely) {
  // The random bytes thus stand in for a box header, for the body of a short free box, and for the
  // body of an mdat that spans well over a hundred sectors.
  ByteWriter withFree = FileTypeBox();
  withFree.PutBe32(3000).PutText("free");
  ByteWriter withMdat = FileTypeBox();
  withMdat.PutBe32(70000).PutText("mdat");
  ExpectRandomTailsAreSafe(CarveMp4, {FileTypeBox().bytes(), withFree.bytes(), withMdat.bytes()});
}

}  // namespace
}  // namespace quenrift
