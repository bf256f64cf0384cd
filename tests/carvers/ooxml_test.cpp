/*
 * Runs CarveOoxml over packages made with the zip tool and over hand-built archives, laid out on a
 * test medium by CarvePlaced. The result is read from the claims: a package that can be followed
 * must own the sectors its bytes fill and the tail of its last cluster, while a failed attempt
 * must leave the claim map as it was. Four of the five tests start from MakeRealPackage, and one
 * compares the result with CarveZip on the same bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "carvers/ooxml.h"
#include "carvers/zip.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "helpers/stored_zip.h"

namespace quenrift {
namespace {

const std::string kContentTypes = "[Content_Types].xml";
// At 512 bytes a sector this is 292 full sectors and part of another, so the package passes the
// 200-sector mark where ReadsEveryByteWhereTheZipCarverClaimsAhead expects its one progress
// report.
constexpr size_t kMediaBytes = 150000;

// A word-processing package written by zip with the content-types part as its
// first entry, a media part of noise that deflate cannot shrink, and a comment
// that crosses a sector boundary.
std::vector<uint8_t> MakeRealPackage(const ScratchDir& dir) {
  dir.RunOrFail("mkdir -p pkg/_rels pkg/word/media && cd pkg && "
                "printf '<?xml version=\"1.0\"?><Types xmlns=\"x\"/>' > '[Content_Types].xml' && "
                "printf '<Relationships xmlns=\"r\"/>' > _rels/.rels && "
                "seq 1 3000 | sed 's/.*/<w:p>&<\\/w:p>/' > word/document.xml");
  dir.WriteFile("pkg/word/media/image1.bin", SeededBytes(kMediaBytes, 11));
  // zip reads square brackets as a wildcard pattern; -nw makes it take the name literally. The
  // printf format prints "note " once per number from seq, 150 * 5 = 750 bytes, which is longer
  // than a 512-byte sector.
  dir.RunOrFail("cd pkg && zip -q -X -nw ../package.docx '[Content_Types].xml' _rels/.rels word/document.xml "
                "word/media/image1.bin && printf 'note %.0s' $(seq 1 150) | zip -q -z ../package.docx");
  return dir.ReadFile("package.docx");
}

// Rounds down and adds one, so the file fits, with one sector too many when its size is an exact
// multiple: 1,024 and 1,025 bytes both give 3.
SectorNumber SectorsFor(const std::vector<uint8_t>& file, uint32_t bytesPerSector = 512) {
  return static_cast<SectorNumber>(file.size() / bytesPerSector) + 1;
}

TEST(OoxmlCarver, RealPackageIsClaimedToTheLastByteOfItsCommentAcrossForeignSectors) {
  ScratchDir dir;
  const std::vector<uint8_t> package = MakeRealPackage(dir);
  // A ZIP local header has 30 fixed bytes before the name, which is 19 characters long here.
  ASSERT_EQ(std::string(package.begin() + 30, package.begin() + 30 + 19), kContentTypes);
  const int64_t size = static_cast<int64_t>(package.size());

  const Placement placements[] = {
      {.sectors = SectorsFor(package) + 20, .first = 3},
      {.sectors = SectorsFor(package) + 40, .first = 16, .skip = {17, 18, 150, 300}, .sectorsPerCluster = 8},
      {.sectors = SectorsFor(package, 4096) + 8,
       .first = 2,
       .skip = {4, 20},
       .sectorsPerCluster = 4,
       .bytesPerSector = 4096},
  };
  for (const Placement& placement : placements) {
    SCOPED_TRACE(testing::Message() << placement.bytesPerSector << "-byte sectors, " << placement.sectorsPerCluster
                                    << " per cluster");
    const CarveOutcome outcome = CarvePlaced(CarveOoxml, package, placement);
    EXPECT_EQ(outcome.claimed,
              Union(WithClusterTail(FileSectors(placement.first, size, placement.skip, placement.bytesPerSector),
                                    placement.sectorsPerCluster),
                    placement.skip));
  }
}

TEST(OoxmlCarver, ReadsEveryByteWhereTheZipCarverClaimsAhead) {
  ScratchDir dir;
  const std::vector<uint8_t> package = MakeRealPackage(dir);
  const SectorNumber first = 4;
  const Placement whole{.sectors = SectorsFor(package) + 8, .first = first};

  // Every sector passes through the buffer, so progress comes at 200 sectors.
  const CarveOutcome read = CarvePlaced(CarveOoxml, package, whole);
  EXPECT_EQ(read.claimed, FileSectors(first, static_cast<int64_t>(package.size()), {}));
  EXPECT_EQ(read.progress, std::vector<SectorNumber>{first + 200});
  const CarveOutcome claimedAhead = CarvePlaced(CarveZip, package, whole);
  EXPECT_EQ(claimedAhead.claimed, read.claimed);
  EXPECT_TRUE(claimedAhead.progress.empty());

  // A sector in the middle of the media part that cannot be read fails the
  // package, which the ZIP carver would have claimed without reading it.
  Placement damaged = whole;
  // The media part is the last member, with just the central directory and the comment behind it,
  // so 75,000 bytes back from the end lies well inside its data. Nothing is skipped in this
  // placement, so the sector is first plus the file offset divided by 512.
  damaged.unreadable = first + static_cast<SectorNumber>((package.size() - kMediaBytes / 2) / 512);
  const CarveOutcome failed = CarvePlaced(CarveOoxml, package, damaged);
  EXPECT_EQ(failed.after, failed.before);
  EXPECT_EQ(CarvePlaced(CarveZip, package, damaged).claimed, read.claimed);
}

// Written to a pipe, each member's data ends with a data descriptor.
TEST(OoxmlCarver, StreamedPackageIsClaimedToItsEnd) {
  ScratchDir dir;
  // The returned bytes are not used; the call is made for the pkg folder it leaves in dir.
  MakeRealPackage(dir);
  // cat keeps zip's output a pipe, where zip cannot seek back to fill in the sizes in the local
  // headers.
  dir.RunOrFail("cd pkg && zip -q -X -nw - '[Content_Types].xml' word/document.xml | cat > ../descriptors.docx");
  const std::vector<uint8_t> package = dir.ReadFile("descriptors.docx");
  const CarveOutcome outcome = CarvePlaced(CarveOoxml, package, {.sectors = 200, .first = 5, .skip = {6}});
  EXPECT_EQ(outcome.claimed, Union(FileSectors(5, static_cast<int64_t>(package.size()), {6}), {6}));
}

TEST(OoxmlCarver, PackagesThatCannotBeFollowedLeaveNoClaims) {
  ScratchDir dir;
  const std::vector<uint8_t> package = MakeRealPackage(dir);
  // The number of full sectors, n. The cut copy keeps n - 1 of them; placed from sector 2 around
  // one skipped sector, it ends at 2 + (n - 1) + 1 = n + 2, exactly the size of its medium.
  const SectorNumber packageSectors = SectorsFor(package) - 1;
  const std::vector<uint8_t> cutOff(package.begin(), package.begin() + (packageSectors - 1) * 512);
  const std::vector<uint8_t> endSignature = {'P', 'K', 5, 6};
  // find_end takes the last match, because the same four bytes could also turn up in compressed
  // data ahead of the real end record.
  std::vector<uint8_t> unknownRecord = package;
  *std::find_end(unknownRecord.begin(), unknownRecord.end(), endSignature.begin(), endSignature.end()) = 'Q';

  // The second member's record would reach past 2 GiB, beyond any buffer position.
  const std::vector<StoredZipMember> members = {{kContentTypes, SeededBytes(100, 1)}, {"b", SeededBytes(100, 2)}};
  const std::vector<uint8_t> pastTwoGiB = ByteWriter()
                                              .PutBytes(BuildStoredZip(members))
                                              .PatchLe32(StoredZipLocalHeaderAt(members, 1) + 18, 0x7FFFFF00)
                                              .bytes();

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Placement placement;
  };
  const Case cases[] = {
      {"cut off by the end of the medium", cutOff, {.sectors = packageSectors + 2, .first = 2, .skip = {7}}},
      {"unknown signature at a record", unknownRecord, {.sectors = packageSectors + 10, .first = 5, .skip = {6}}},
      {"record reaching past 2 GiB", pastTwoGiB, {.sectors = 64, .first = 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome = CarvePlaced(CarveOoxml, c.file, c.placement);
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(OoxmlCarver, RandomBytesAfterTheSignatureAreHandledSafely) {
  // The fields follow the local header's layout: signature and filler reach offset 18, then come
  // both sizes, the name length, an extra length of 0 and the name at offset 30. With this start
  // the random bytes begin at the member's data; with the bare signature they begin inside the
  // header fields.
  const std::vector<uint8_t> header = ByteWriter()
                                          .PutLe32(0x04034B50)
                                          .Fill(14)
                                          .PutLe32(600)
                                          .PutLe32(600)
                                          .PutLe16(static_cast<uint16_t>(kContentTypes.size()))
                                          .PutLe16(0)
                                          .PutText(kContentTypes)
                                          .bytes();
  ExpectRandomTailsAreSafe(CarveOoxml, {{'P', 'K', 3, 4}, header});
}

}  // namespace
}  // namespace quenrift
