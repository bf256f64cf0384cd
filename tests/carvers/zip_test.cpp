#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "carvers/zip.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "helpers/stored_zip.h"

namespace quenrift {
namespace {

constexpr size_t kBigMemberBytes = 300000;

// A real archive: a deflated text, a stored member of noise long enough to be
// claimed ahead, a stored member that is itself a ZIP (so its data holds local
// header signatures) and a comment of several hundred bytes.
struct RealArchive {
  std::vector<uint8_t> bytes;
  size_t bigDataAt = 0;  // where the noise member's data starts
};

RealArchive MakeRealArchive(const ScratchDir& dir) {
  dir.WriteFile("big.bin", SeededBytes(kBigMemberBytes, 7));
  dir.RunOrFail("seq 1 5000 > text.txt && zip -q -X inner.zip text.txt && "
                "zip -q -X -n .bin:.zip archive.zip text.txt big.bin inner.zip && "
                "printf 'comment %.0s' $(seq 1 100) | zip -q -z archive.zip");
  RealArchive archive{dir.ReadFile("archive.zip")};
  const std::string name = "big.bin";
  const auto found = std::search(archive.bytes.begin(), archive.bytes.end(), name.begin(), name.end());
  archive.bigDataAt = static_cast<size_t>(found - archive.bytes.begin()) + name.size();
  return archive;
}

SectorNumber SectorsFor(const std::vector<uint8_t>& file, uint32_t bytesPerSector = 512) {
  return static_cast<SectorNumber>(file.size() / bytesPerSector) + 1;
}

// What of the file fits in its first sectors, for a file cut off by the end of the medium.
std::vector<uint8_t> FirstBytes(const std::vector<uint8_t>& file, SectorNumber sectors) {
  return {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(sectors * 512)};
}

TEST(ZipCarver, RealArchiveIsClaimedToTheLastByteOfItsCommentAcrossForeignSectors) {
  ScratchDir dir;
  const RealArchive archive = MakeRealArchive(dir);
  ASSERT_GT(archive.bigDataAt, 0u);
  const int64_t size = static_cast<int64_t>(archive.bytes.size());

  const Placement placements[] = {
      {.sectors = SectorsFor(archive.bytes) + 20, .first = 3},
      {.sectors = SectorsFor(archive.bytes) + 40, .first = 16, .skip = {17, 18, 300, 640}, .sectorsPerCluster = 8},
      {.sectors = SectorsFor(archive.bytes, 4096) + 8,
       .first = 2,
       .skip = {5, 40},
       .sectorsPerCluster = 4,
       .bytesPerSector = 4096},
  };
  for (const Placement& placement : placements) {
    SCOPED_TRACE(testing::Message() << placement.bytesPerSector << "-byte sectors, " << placement.sectorsPerCluster
                                    << " per cluster");
    const CarveOutcome outcome = CarvePlaced(CarveZip, archive.bytes, placement);
    EXPECT_EQ(outcome.claimed,
              Union(WithClusterTail(FileSectors(placement.first, size, placement.skip, placement.bytesPerSector),
                                    placement.sectorsPerCluster),
                    placement.skip));
  }
}

TEST(ZipCarver, LongMemberDataIsClaimedWithoutBeingRead) {
  ScratchDir dir;
  const RealArchive archive = MakeRealArchive(dir);
  const SectorNumber first = 2;
  // In the middle of the noise member, far from the sectors around its ends.
  const SectorNumber insideMember = first + static_cast<SectorNumber>((archive.bigDataAt + kBigMemberBytes / 2) / 512);
  const Placement placement{.sectors = SectorsFor(archive.bytes) + 10, .first = first, .unreadable = insideMember};

  const CarveOutcome outcome = CarvePlaced(CarveZip, archive.bytes, placement);
  EXPECT_EQ(outcome.claimed, FileSectors(first, static_cast<int64_t>(archive.bytes.size()), {}));
  // Fewer than 200 sectors were read, so no progress was reported.
  EXPECT_TRUE(outcome.progress.empty());
}

// Archives the walk cannot follow to the end of their end record: each must
// leave the claim map exactly as it was.
TEST(ZipCarver, ArchivesThatCannotBeFollowedLeaveNoClaims) {
  ScratchDir dir;
  const RealArchive archive = MakeRealArchive(dir);
  const SectorNumber archiveSectors = SectorsFor(archive.bytes) - 1;

  // 30 + name + 0x7FFFFFF0 passes 2^31 - 1 and turns negative in 32 bits.
  const std::vector<uint8_t> negativeLength = ByteWriter().PutBytes(archive.bytes).PatchLe32(18, 0x7FFFFFF0).bytes();
  std::vector<uint8_t> unknownRecord = archive.bytes;
  unknownRecord[archive.bigDataAt + kBigMemberBytes + 2] = 0x09;  // inner.zip's local header becomes PK 09 04
  std::vector<uint8_t> notLocalHeader = archive.bytes;
  notLocalHeader[3] = 0x03;

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Placement placement;
  };
  const Case cases[] = {
      {"cut off inside the long member",
       FirstBytes(archive.bytes, archiveSectors / 2),
       {.sectors = 2 + archiveSectors / 2, .first = 2}},
      {"cut off before the end record",
       FirstBytes(archive.bytes, archiveSectors - 1),
       {.sectors = 2 + archiveSectors, .first = 2, .skip = {9}}},
      {"unreadable central directory",
       archive.bytes,
       {.sectors = archiveSectors + 8, .first = 2, .sectorsPerCluster = 4, .unreadable = 2 + archiveSectors - 1}},
      {"length negative in 32 bits", negativeLength, {.sectors = 1200, .first = 5, .skip = {7}}},
      {"unknown signature at a record", unknownRecord, {.sectors = 1200, .first = 5, .skip = {7}}},
      {"hit sector without a local header", notLocalHeader, {.sectors = 1200, .first = 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome = CarvePlaced(CarveZip, c.file, c.placement);
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

// Archives written to a pipe cannot go back to fill in their sizes: the data
// ends with a data descriptor (sizes 0 in the local header), or the sizes lie
// in a ZIP64 extra field (0xFFFFFFFF in the header) and ZIP64 end records
// come before the end record.
TEST(ZipCarver, StreamedArchivesAreClaimedToTheirEndAcrossForeignSectors) {
  ScratchDir dir;
  MakeRealArchive(dir);
  dir.RunOrFail("zip -q -X - text.txt big.bin | cat > descriptors.zip && cat text.txt | zip -q - - > streamed.zip");
  dir.RunOrFail("python3 -c \"import sys, zipfile\n"
                "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.write('text.txt'); z.write('big.bin', compress_type=zipfile.ZIP_STORED)\" | cat > python.zip");
  for (const std::string name : {"descriptors.zip", "streamed.zip", "python.zip"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> archive = dir.ReadFile(name);
    const Placement placement{.sectors = SectorsFor(archive) + 40, .first = 5, .skip = {6, 30, 31}, .sectorsPerCluster = 2};
    const CarveOutcome outcome = CarvePlaced(CarveZip, archive, placement);
    EXPECT_EQ(outcome.claimed,
              Union(WithClusterTail(FileSectors(placement.first, static_cast<int64_t>(archive.size()), placement.skip),
                                    placement.sectorsPerCluster),
                    placement.skip));
  }
}

TEST(ZipCarver, StreamedMemberWithoutItsDescriptorLeavesNoClaims) {
  ScratchDir dir;
  MakeRealArchive(dir);
  dir.RunOrFail("zip -q -X - text.txt | cat > descriptors.zip");
  std::vector<uint8_t> archive = dir.ReadFile("descriptors.zip");
  const std::vector<uint8_t> signature = {'P', 'K', 7, 8};
  const auto descriptor = std::search(archive.begin(), archive.end(), signature.begin(), signature.end());
  ASSERT_NE(descriptor, archive.end());
  descriptor[8] ^= 1;  // its compressed size no longer matches the data
  const CarveOutcome outcome = CarvePlaced(CarveZip, archive, {.sectors = SectorsFor(archive) + 10, .first = 2});
  EXPECT_EQ(outcome.after, outcome.before);
}

// A header that crosses into the next sector leaves more than a sector of its
// record held; the sectors claimed ahead must not stand for those bytes.
TEST(ZipCarver, LongMemberAfterHeaderCrossingSectorBoundaryIsFollowed) {
  for (size_t headerAt = 470; headerAt < 512; headerAt += 3) {
    for (const size_t lengthPastSectors : {0u, 1u, 7u, 28u, 300u}) {
      const size_t recordLength = 3 * 512 + lengthPastSectors;
      const std::vector<StoredZipMember> members = {
          {"a", SeededBytes(headerAt - 31, 1)},
          {"bb", SeededBytes(recordLength - 32, 2)},
          {"c", SeededBytes(100, 3)},
      };
      const std::vector<uint8_t> archive = BuildStoredZip(members);
      ASSERT_EQ(StoredZipLocalHeaderAt(members, 1), headerAt);
      SCOPED_TRACE(testing::Message() << "header at " << headerAt << ", record of " << recordLength);
      const CarveOutcome outcome = CarvePlaced(CarveZip, archive, {.sectors = 24, .first = 1});
      EXPECT_EQ(outcome.claimed, FileSectors(1, static_cast<int64_t>(archive.size()), {}));
    }
  }
}

TEST(ZipCarver, ClaimsRunToTheSectorHoldingTheCommentsLastByte) {
  // 131 bytes of member, 47 of central directory, 22 of end record.
  struct Case {
    size_t commentBytes;
    SectorNumber lastClaimed;
  };
  for (const Case c : {Case{312, 1}, Case{313, 2}}) {
    SCOPED_TRACE(c.commentBytes);
    const std::vector<uint8_t> archive = BuildStoredZip({{"a", SeededBytes(100, 4)}}, std::string(c.commentBytes, '#'));
    EXPECT_EQ(CarvePlaced(CarveZip, archive, {.sectors = 8, .first = 1}).claimed, SectorSpan(1, c.lastClaimed));
  }
}

TEST(ZipCarver, CraftedArchivesAreRealZipArchives) {
  ScratchDir dir;
  dir.WriteFile("crafted.zip", BuildStoredZip({{"a", SeededBytes(439, 1)}, {"bb", SeededBytes(2000, 2)}}, "note"));
  dir.RunOrFail("unzip -tq crafted.zip");
}

TEST(ZipCarver, RandomBytesAfterTheSignatureAreHandledSafely) {
  const std::vector<uint8_t> signature = {'P', 'K', 3, 4};
  // A local header of a five-byte name whose data runs 2000 bytes into the noise.
  const std::vector<uint8_t> header =
      ByteWriter().PutLe32(0x04034B50).Fill(14).PutLe32(2000).PutLe32(2000).PutLe16(5).PutLe16(0).bytes();
  ExpectRandomTailsAreSafe(CarveZip, {signature, header});
}

}  // namespace
}  // namespace quenrift
