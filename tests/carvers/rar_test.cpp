/*
 * Builds small RAR archives and checks that the carver steps from block header to block header and
 * claims the sectors up to the end-of-archive block, or leaves the claims untouched if the walk
 * breaks off. RarWriter's chained calls append to one buffer, so their order is the order of the
 * blocks. CarvePlaced lays the bytes around sectors that other files own; those are claimed
 * beforehand, which is why the expected claims include them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "carvers/rar.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"

namespace quenrift {
namespace {

const std::vector<uint8_t> kMarker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint16_t kLongBlock = 0x8000;   // a 4-byte additional size follows
constexpr uint16_t kLargeFile = 0x0100;   // high 32 bits of the sizes in the file header

// Builds an archive block by block, as the RAR 2.x/3.x block format lays it.
class RarWriter {
 public:
  RarWriter() { file_.PutBytes(kMarker); }

  // headerSize is what the block states: below 7 the seven fixed bytes are still written, which
  // lets a test state a length of 0. The CRC field holds the same filler in each block, so these
  // tests need a carver that does not check it.
  RarWriter& Block(uint8_t type, uint16_t flags, uint16_t headerSize) {
    file_.PutLe16(0xBEEF).Put8(type).PutLe16(flags).PutLe16(headerSize);
    return Pad(headerSize > 7 ? headerSize - 7u : 0u);
  }
  RarWriter& ArchiveHeader() { return Block(0x73, 0, 13); }
  // A file block of packedBytes of data; highPackedSize goes to the large-file field.
  RarWriter& File(uint32_t packedBytes, const std::string& name, uint32_t highPackedSize = 0) {
    const uint16_t flags = kLongBlock | (highPackedSize != 0 ? kLargeFile : 0);
    // The fixed fields take 32 bytes and the name follows, so "x.bin" gives 37; the two high size
    // words add 8.
    const uint16_t headerSize = static_cast<uint16_t>(32 + (highPackedSize != 0 ? 8 : 0) + name.size());
    file_.PutLe16(0xBEEF).Put8(0x74).PutLe16(flags).PutLe16(headerSize).PutLe32(packedBytes);
    file_.PutLe32(packedBytes).Put8(2).PutLe32(0x12345678).PutLe32(0x5A000000).Put8(29).Put8(0x30);
    file_.PutLe16(static_cast<uint16_t>(name.size())).PutLe32(0x20);
    if (highPackedSize != 0) file_.PutLe32(highPackedSize).PutLe32(0);
    file_.PutText(name);
    // Only packedBytes are written, so a non-zero highPackedSize states at least 4 GiB of data
    // that is not there.
    file_.Fill(packedBytes, 0xA7);
    return *this;
  }
  RarWriter& End() { return Block(0x7B, 0x4000, 7); }
  RarWriter& Pad(size_t bytes, uint8_t fill = 0) {
    file_.Fill(bytes, fill);
    return *this;
  }

  const std::vector<uint8_t>& bytes() const { return file_.bytes(); }
  size_t size() const { return file_.size(); }

 private:
  ByteWriter file_;
};

TEST(RarCarver, ClaimsEveryBlockUpToTheEndOfArchive) {
  struct Case {
    const char* name;
    RarWriter archive;
  };
  // The boundary case subtracts all that is not packed data: marker 7, archive header 13, file
  // header 37 and end block 7. That leaves 1472 bytes of data in an archive of exactly 1536.
  const Case cases[] = {
      {"all blocks in the first sector", RarWriter().ArchiveHeader().File(100, "a.txt").End()},
      {"large packed files claimed unread",
       RarWriter().ArchiveHeader().File(20000, "big.bin").File(7000, "dir/second.bin").End()},
      {"ends exactly on a sector boundary",
       RarWriter().ArchiveHeader().File(static_cast<uint32_t>(3 * 512 - 7 - 13 - 37 - 7), "x.bin").End()},
      {"a block of a type the walk only steps over",
       RarWriter().ArchiveHeader().Block(0x7A, 0, 400).File(900, "c").End()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement placement{.sectors = 100, .first = 5, .skip = {7, 8, 30}, .sectorsPerCluster = 4};
    const CarveOutcome outcome = CarvePlaced(CarveRar, c.archive.bytes(), placement);
    EXPECT_EQ(outcome.claimed,
              Union(WithClusterTail(FileSectors(5, static_cast<int64_t>(c.archive.size()), placement.skip), 4),
                    placement.skip));
  }
}

TEST(RarCarver, LongChainsOfBlocksAreFollowedAndReportProgress) {
  RarWriter archive;
  archive.ArchiveHeader();
  // With names of two to four characters the archive comes to 38317 bytes, or 75 sectors: 1 to 77
  // around 40 and 41. Sector 90 lies past its end.
  for (int i = 0; i < 400; ++i) archive.File(60, "f" + std::to_string(i));
  archive.End();
  const Placement placement{.sectors = 200, .first = 1, .skip = {40, 41, 90}};
  const CarveOutcome outcome = CarvePlaced(CarveRar, archive.bytes(), placement);
  EXPECT_EQ(outcome.claimed,
            Union(FileSectors(1, static_cast<int64_t>(archive.size()), placement.skip), placement.skip));
  EXPECT_FALSE(outcome.progress.empty()) << "the buffer was compacted at least once";
}

TEST(RarCarver, FailedWalksLeaveTheClaimsAsTheyWere) {
  struct Case {
    const char* name;
    std::vector<uint8_t> archive;
    std::optional<SectorNumber> unreadable;
  };
  // 0x72 and 0x7C sit just outside the accepted types 0x73 to 0x7B and state a usable length, so
  // the type alone must stop the walk. A length of 0 would keep it on the same block for ever.
  // 0x80000000 is negative as a signed 32-bit number.
  const Case cases[] = {
      {"no end-of-archive block", RarWriter().ArchiveHeader().File(3000, "a").Pad(600).bytes(), std::nullopt},
      {"cut off by the end of the medium", RarWriter().ArchiveHeader().File(60000, "a").End().bytes(), std::nullopt},
      {"packed size beyond 32 bits", RarWriter().ArchiveHeader().File(2000, "a", 1).Pad(9000).End().bytes(),
       std::nullopt},
      {"block type below the range", RarWriter().ArchiveHeader().Block(0x72, 0, 20).End().bytes(), std::nullopt},
      {"block type above the range", RarWriter().ArchiveHeader().Block(0x7C, 0, 20).End().bytes(), std::nullopt},
      {"block of length 0", RarWriter().ArchiveHeader().Block(0x75, 0, 0).End().bytes(), std::nullopt},
      {"block of negative length",
       [] {
         ByteWriter archive;
         archive.PutBytes(kMarker).PutLe16(0).Put8(0x74).PutLe16(kLongBlock).PutLe16(32).PutLe32(0x80000000u);
         return archive.PadTo(2000).bytes();
       }(),
       std::nullopt},
      {"marker with a wrong last byte",
       [] {
         std::vector<uint8_t> archive = RarWriter().ArchiveHeader().End().bytes();
         archive[6] = 0x01;
         return archive;
       }(),
       std::nullopt},
      {"unreadable first sector", RarWriter().ArchiveHeader().End().bytes(), SectorNumber{5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> archive = c.archive;
    // The min keeps resize from padding shorter archives with zeros; the 60000-byte case loses its
    // end block here.
    archive.resize(std::min<size_t>(archive.size(), 40 * 512));  // what fits on the medium
    const CarveOutcome outcome =
        CarvePlaced(CarveRar, archive, {.sectors = 48, .first = 5, .skip = {6}, .unreadable = c.unreadable});
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

// Packed data is claimed without being read, so a bad sector there costs the
// archive nothing: only the sectors holding block headers are read.
TEST(RarCarver, UnreadableSectorInsidePackedDataDoesNotFailTheArchive) {
  const std::vector<uint8_t> archive = RarWriter().ArchiveHeader().File(8000, "a").End().bytes();
  // Packed data fills bytes 53 to 8052. Around sector 6, medium sector 12 holds bytes 3072 to
  // 3583, all of them packed data, while the end block lies in sector 21.
  const CarveOutcome outcome =
      CarvePlaced(CarveRar, archive, {.sectors = 48, .first = 5, .skip = {6}, .unreadable = SectorNumber{12}});
  EXPECT_NE(outcome.after, outcome.before);
  EXPECT_TRUE(outcome.after.IsClaimed(12));
}

TEST(RarCarver, RandomBytesAfterTheMarkerAreSafe) {
  ExpectRandomTailsAreSafe(CarveRar, {kMarker, RarWriter().ArchiveHeader().bytes()});
}

}  // namespace
}  // namespace quenrift
