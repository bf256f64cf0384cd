/*
 * Runs Carve7z on media with an archive laid between foreign sectors and compares the sector
 * claims with those worked out from the archive's length. The fixture tests take an archive packed
 * by the 7z tool and patch its minor version; the plain tests craft just the first sector, since
 * the end follows from two numbers in it: 32 + next-header offset + next-header size. Success is
 * judged on the claimed sectors, failure on the claims being the same before and after the
 * attempt.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <zlib.h>

#include "carvers/format_table.h"
#include "carvers/sevenzip.h"
#include "engine/classifier.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"
#include "support/endian.h"

namespace quenrift {
namespace {

const std::vector<uint8_t> kSignature = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr size_t kMinorVersionAt = 7;

// Follows six signature bytes and two version bytes; the CRC fills bytes 8 to 11.
constexpr size_t kStartHeaderCrcAt = 8;

// The first sector of an archive: signature, version 0.minor, start-header
// CRC, next-header offset, size and CRC.
std::vector<uint8_t> SignatureHeader(uint64_t nextHeaderOffset, uint64_t nextHeaderSize, uint8_t minor = 3) {
  // The CRC field is written as zero first and filled in below, once the fields it covers are in
  // place.
  std::vector<uint8_t> header = ByteWriter()
                                    .PutBytes(kSignature)
                                    .Put8(0)
                                    .Put8(minor)
                                    .PutLe32(0)
                                    .PutLe64(nextHeaderOffset)
                                    .PutLe64(nextHeaderSize)
                                    .PutLe32(0x01020304)
                                    .PadTo(512, 0x9C)
                                    .bytes();
  // Covers bytes 12 to 31: offset (8), size (8) and next-header CRC (4). Signature and version lie
  // outside, so a test can change those and the CRC still holds.
  const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), header.data() + 12, 20));
  for (int i = 0; i < 4; ++i) header[kStartHeaderCrcAt + i] = static_cast<uint8_t>(crc >> (8 * i));
  return header;
}

// GoogleTest builds a new fixture for each test, so a test may patch archive_ without disturbing
// the others.
class SevenZipCarverRealFile : public testing::Test {
 protected:
  void SetUp() override {
    // The fixed seed gives the same noise on every run, and noise hardly compresses, so the
    // archive spans many sectors.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(14000);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    dir_.WriteFile("noise.bin", noise);
    dir_.WriteFile("words.txt", ByteWriter().Fill(3000, 'w').bytes());
    dir_.RunOrFail("7z a -bd out.7z noise.bin words.txt");
    archive_ = dir_.ReadFile("out.7z");
    ASSERT_GE(archive_.size(), 512u);
    // Confirms that the header's numbers lead to the file's last byte. The tests compute their
    // expected sectors from archive_.size() and depend on this.
    ASSERT_EQ(32 + ReadLe64(archive_.data() + 12) + ReadLe64(archive_.data() + 20), archive_.size());
  }

  ScratchDir dir_;
  std::vector<uint8_t> archive_;
  // The archive's sectors 0 and 1 land on 3 and 4, and its sector 2 on 7, because 5 and 6 belong
  // to another file.
  const Placement placement_{.sectors = 60, .first = 3, .skip = {5, 6, 20}, .sectorsPerCluster = 2};
};

// 7-Zip and p7zip write format 0.4 today and wrote 0.2 and 0.3 before; the
// layout of the signature header is the same in all three.
TEST_F(SevenZipCarverRealFile, ArchiveOfEveryFormatVersionIsClaimedExactlyAcrossForeignSectors) {
  for (const uint8_t minor : {2, 3, 4}) {
    SCOPED_TRACE(static_cast<int>(minor));
    archive_[kMinorVersionAt] = minor;
    EXPECT_EQ(SectorClassifier(KnownFormats()).Classify(archive_.data()), kType7z);
    const CarveOutcome outcome = CarvePlaced(Carve7z, archive_, placement_);
    EXPECT_EQ(outcome.claimed,
              Union(WithClusterTail(FileSectors(3, static_cast<int64_t>(archive_.size()), placement_.skip), 2),
                    placement_.skip));
  }
}

TEST_F(SevenZipCarverRealFile, UnknownVersionIsNotTakenForAnArchive) {
  // The nearest values on either side of the accepted range 2 to 4.
  for (const uint8_t minor : {1, 5}) {
    archive_[kMinorVersionAt] = minor;
    EXPECT_NE(SectorClassifier(KnownFormats()).Classify(archive_.data()), kType7z);
    const CarveOutcome outcome = CarvePlaced(Carve7z, archive_, placement_);
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(SevenZipCarver, ClaimsTheSectorsTheSignatureHeaderCovers) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    Placement placement;
    std::vector<SectorNumber> claimed;
  };
  // The end is 32 + offset + size. An empty archive takes 32 bytes, so sector 9 plus 10 and 11,
  // the rest of its four-sector cluster. 32 + 4988 + 100 = 5120 is exactly ten sectors, and 5121
  // needs an eleventh. 32 + 30500 bytes need 60 sectors, but only 20 to 31 exist. 2^63 + 32 is
  // negative as a signed 64-bit number.
  const Case cases[] = {
      {"empty archive", SignatureHeader(0, 0), {.sectors = 32, .first = 9, .sectorsPerCluster = 4}, {9, 10, 11}},
      {"ten sectors around three foreign ones",
       SignatureHeader(10 * 512 - 32 - 100, 100),
       {.sectors = 32, .first = 2, .skip = {3, 7, 8}},
       SectorSpan(2, 14)},
      {"one byte more takes one sector more", SignatureHeader(10 * 512 - 32 - 100, 101), {.sectors = 32, .first = 2},
       SectorSpan(2, 12)},
      {"cut off by the end of the medium", SignatureHeader(30000, 500), {.sectors = 32, .first = 20},
       SectorSpan(20, 31)},
      {"beyond 4 GiB, not wrapped at 32 bits", SignatureHeader(uint64_t{5} << 30, 0), {.sectors = 32, .first = 2},
       SectorSpan(2, 31)},
      {"sum wraps negative: the first sector only", SignatureHeader(uint64_t{1} << 63, 0), {.sectors = 32, .first = 2},
       {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome = CarvePlaced(Carve7z, c.header, c.placement);
    EXPECT_EQ(outcome.claimed, Union(c.claimed, c.placement.skip));
  }
}

TEST(SevenZipCarver, ReportsProgressEvery200SectorsCovered) {
  // The end is 420 * 512, so sectors 1 to 420 are covered; reports fall 200 and 400 sectors after
  // the first.
  const CarveOutcome outcome = CarvePlaced(Carve7z, SignatureHeader(420 * 512 - 32, 0), {.sectors = 500, .first = 1});
  EXPECT_EQ(outcome.claimed, SectorSpan(1, 420));
  EXPECT_EQ(outcome.progress, (std::vector<SectorNumber>{201, 401}));
}

TEST(SevenZipCarver, FailedAttemptsLeaveTheClaimsAsTheyWere) {
  std::vector<uint8_t> wrongSignature = SignatureHeader(5000, 100);
  wrongSignature[2] = 0xBD;
  // A stale header whose size fields were overwritten would claim far too much.
  std::vector<uint8_t> wrongCrc = SignatureHeader(5000, 100);
  // One flipped bit in the stored CRC; the offset and size stay plausible, so the CRC alone has to
  // stop the attempt.
  wrongCrc[kStartHeaderCrcAt] ^= 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    std::optional<SectorNumber> unreadable;
  };
  // The wrong versions and the wrong signature still carry a matching CRC, so each of those cases
  // has a single reason to fail.
  const Case cases[] = {
      {"version 0.5", SignatureHeader(5000, 100, 5), std::nullopt},
      {"version 0.1", SignatureHeader(5000, 100, 1), std::nullopt},
      {"wrong signature", wrongSignature, std::nullopt},
      {"start header CRC does not hold", wrongCrc, std::nullopt},
      {"unreadable first sector", SignatureHeader(5000, 100), SectorNumber{4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome =
        CarvePlaced(Carve7z, c.header, {.sectors = 32, .first = 4, .skip = {6}, .unreadable = c.unreadable});
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(SevenZipCarver, RandomBytesAfterTheSignatureAreSafe) {
  // The prefix ends with version 0.3, so the random bytes begin at the CRC field.
  ExpectRandomTailsAreSafe(Carve7z, {{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x03}});
}

}  // namespace
}  // namespace quenrift
