/*
 * Tests two ASF carvers: one trusts the file size in the File Properties Object, the other walks
 * the top-level objects to the end of the Data Object. Helpers build files from GUID-and-size
 * objects, and an ffmpeg run supplies a real one. CarvePlaced puts a file on a medium around
 * sectors that are already taken and runs a carver. The tests then compare the claimed sectors
 * with a list worked out from the file's end, or, where the carver must give up, the claims before
 * and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "carvers/asf.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"
#include "support/endian.h"

namespace quenrift {
namespace {

using Guid = std::vector<uint8_t>;
const Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// Differs from kHeaderObject in byte 0 alone, so a changed first byte makes a relative of both.
const Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kSimpleIndexObject = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                 0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
const Guid kExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                          0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

// Works on its own copy, so the shared GUID constants stay as they are.
Guid WithByte(Guid guid, size_t index, uint8_t value) {
  guid[index] = value;
  return guid;
}

// A top-level object of size bytes in all (its header included), filled with
// fill. Of an implausibly large object only the header is written.
void PutObject(ByteWriter& file, const Guid& guid, int64_t size, uint8_t fill = 0x11) {
  // The size field is written as given, even if it is 0, 23 or negative; that is how the broken
  // objects are made. Only the filler needs a plausible size.
  file.PutBytes(guid).PutLe64(static_cast<uint64_t>(size));
  if (size > 24 && size <= (int64_t{1} << 20)) file.Fill(static_cast<size_t>(size - 24), fill);
}

// The first bytes of a file, as much as fits before the end of a medium.
std::vector<uint8_t> CutTo(std::vector<uint8_t> file, size_t bytes) {
  // The minimum matters: resizing to more than the file's length would append zeros.
  file.resize(std::min(file.size(), bytes));
  return file;
}

// The first sector of a file whose header starts with the File Properties
// Object, as the first sector of a code-13 hit looks.
ByteWriter HeaderWithFileProperties(int64_t fileSize, int64_t headerSize = 512,
                                    const Guid& fileProperties = kFilePropertiesObject) {
  ByteWriter file;
  // The Header Object's fields take 16 + 8 + 4 + 1 + 1 bytes, so the File Properties Object starts
  // at offset 30. Its GUID, size and 16 filler bytes take 40 more, which puts the file size at
  // offset 70.
  file.PutBytes(kHeaderObject).PutLe64(static_cast<uint64_t>(headerSize)).PutLe32(1).Put8(1).Put8(2);
  file.PutBytes(fileProperties).PutLe64(104).Fill(16, 0x77).PutLe64(static_cast<uint64_t>(fileSize));
  file.PadTo(static_cast<size_t>(headerSize), 0x22);
  return file;
}

// Header Object, then the given objects as (GUID, size).
std::vector<uint8_t> AsfOfObjects(const std::vector<std::pair<Guid, int64_t>>& objects, int64_t headerSize = 300) {
  ByteWriter file;
  // The first inner object starts at headerSize, 300 by default, so its own header still lies in
  // the first sector.
  PutObject(file, kHeaderObject, headerSize);
  for (const auto& [guid, size] : objects) PutObject(file, guid, size);
  return file.bytes();
}

// Where the Data Object of a real file ends: it follows the Header Object.
int64_t DataObjectEnd(const std::vector<uint8_t>& file) {
  // An object's size follows its 16-byte GUID and counts the object's header too, so start plus
  // size is where the next object begins.
  const int64_t header = static_cast<int64_t>(ReadLe64(file.data() + 16));
  EXPECT_TRUE(std::equal(kDataObject.begin(), kDataObject.end(), file.begin() + header));
  return header + static_cast<int64_t>(ReadLe64(file.data() + header + 16));
}

class AsfCarverRealFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_.RunOrFail(
        "ffmpeg -loglevel error -fflags +bitexact -f lavfi -i testsrc=duration=3:size=64x64 -c:v msmpeg4 "
        "-packet_size 1000 out.wmv");
    file_ = dir_.ReadFile("out.wmv");
    // These checks hold the assumptions of both tests below. A fatal failure in SetUp keeps the
    // test body from running on an unsuitable file.
    ASSERT_GT(file_.size(), 1024u);
    ASSERT_TRUE(std::equal(kFilePropertiesObject.begin(), kFilePropertiesObject.end(), file_.begin() + 30))
        << "the File Properties Object comes first: a code-13 file";
    // The by-size test expects claims up to the real length, which is right only if the size field
    // agrees with it.
    ASSERT_EQ(ReadLe64(file_.data() + 70), file_.size());
    // The index after the Data Object reaches into a sector of its own.
    ASSERT_LT((DataObjectEnd(file_) + 511) / 512, static_cast<int64_t>((file_.size() + 511) / 512));
  }

  // Sector 6 is taken, so the file is split right after its first sector: it goes on at 7 and
  // steps over 20 and 21 later. The 30 extra sectors leave room for the start, the gaps and the
  // cluster tail.
  Placement Fragmented() const {
    return {.sectors = static_cast<SectorNumber>(file_.size() / 512) + 30,
            .first = 5,
            .skip = {6, 20, 21},
            .sectorsPerCluster = 2};
  }

  ScratchDir dir_;
  std::vector<uint8_t> file_;
};

TEST_F(AsfCarverRealFile, BySizeClaimsTheWholeFileIndexIncluded) {
  const Placement placement = Fragmented();
  const CarveOutcome outcome = CarvePlaced(CarveAsfBySize, file_, placement);
  // The skipped sectors are in the expected list because they count as claimed too.
  EXPECT_EQ(outcome.claimed,
            Union(WithClusterTail(FileSectors(5, static_cast<int64_t>(file_.size()), placement.skip), 2),
                  placement.skip));
}

TEST_F(AsfCarverRealFile, ObjectWalkClaimsUpToTheEndOfTheDataObject) {
  const Placement placement = Fragmented();
  const CarveOutcome outcome = CarvePlaced(CarveAsfObjects, file_, placement);
  // Same placement as above, but the end is that of the Data Object, so sectors that hold only
  // index data stay free unless the cluster tail takes them.
  EXPECT_EQ(outcome.claimed,
            Union(WithClusterTail(FileSectors(5, DataObjectEnd(file_), placement.skip), 2), placement.skip));
}

TEST(AsfCarverBySize, ClaimsWhatTheFileSizeFieldSays) {
  struct Case {
    int64_t fileSize;
    SectorNumber lastClaimed;  // the file starts at sector 3
  };
  // 10000 bytes need 20 sectors, 3 to 22; 513 bytes need one more than 512. A size of 0 or below
  // still keeps the sector of the hit.
  const Case cases[] = {{10000, 22}, {512, 3}, {513, 4}, {0, 3}, {-5000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSize);
    const CarveOutcome outcome =
        CarvePlaced(CarveAsfBySize, HeaderWithFileProperties(c.fileSize).bytes(), {.sectors = 40, .first = 3});
    EXPECT_EQ(outcome.claimed, SectorSpan(3, c.lastClaimed));
  }
}

TEST(AsfCarverBySize, FilePropertiesIdentifierIsComparedUpToItsZeroByte) {
  struct Case {
    const char* name;
    Guid fileProperties;
    bool accepted;
  };
  // Byte 10 is the first zero in this GUID. It still has to match, while the changes behind it, in
  // bytes 11 and 15, make no difference.
  const Case cases[] = {
      {"bytes 11 to 15 differ", WithByte(WithByte(kFilePropertiesObject, 11, 0xEE), 15, 0x01), true},
      {"byte 10 differs", WithByte(kFilePropertiesObject, 10, 0x01), false},
      {"byte 0 differs", WithByte(kFilePropertiesObject, 0, 0xA2), false},
      {"another object first", kSimpleIndexObject, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = HeaderWithFileProperties(2000, 512, c.fileProperties).bytes();
    const CarveOutcome outcome = CarvePlaced(CarveAsfBySize, file, {.sectors = 40, .first = 3, .skip = {4}});
    if (c.accepted) {
      // 2000 bytes take four sectors, 3, 5, 6 and 7; sector 4 was claimed beforehand.
      EXPECT_EQ(outcome.claimed, (std::vector<SectorNumber>{3, 4, 5, 6, 7}));
    } else {
      EXPECT_EQ(outcome.after, outcome.before);
    }
  }
}

TEST(AsfCarver, AtTheEndOfTheMediumBySizeKeepsItsSectorsButTheObjectWalkFails) {
  ByteWriter file = HeaderWithFileProperties(/*fileSize=*/600 + 20000, /*headerSize=*/600);
  PutObject(file, kDataObject, 20000);
  const Placement placement{.sectors = 40, .first = 20, .skip = {25}, .sectorsPerCluster = 4};

  // Sectors 20 to 39 without 25 leave 19 for the file, while its 20600 bytes would need 41.
  const std::vector<uint8_t> onMedium = CutTo(file.bytes(), 19 * 512);

  const CarveOutcome bySize = CarvePlaced(CarveAsfBySize, onMedium, placement);
  EXPECT_EQ(bySize.claimed, SectorSpan(20, 39));

  const CarveOutcome objects = CarvePlaced(CarveAsfObjects, onMedium, placement);
  // The walk must reach the Data Object's end, which lies beyond the medium, so it gives back
  // whatever it claimed.
  EXPECT_EQ(objects.after, objects.before);
}

TEST(AsfCarverObjects, WalksTheFamiliesOfObjectsToTheDataObject) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int64_t end;  // of the Data Object
  };
  // Each end is the sum of the header size and the object sizes up to and including the Data
  // Object; an index behind it adds nothing. The header GUID with first byte 0x33 is stepped over
  // like a known object, and a Data Object whose last byte is changed still ends the walk.
  const Case cases[] = {
      {"data then index", AsfOfObjects({{kDataObject, 5000}, {kSimpleIndexObject, 3000}}), 300 + 5000},
      {"data ends on a sector boundary", AsfOfObjects({{kDataObject, 2048 - 300}, {kSimpleIndexObject, 600}}), 2048},
      {"extended content and other family members before the data",
       AsfOfObjects({{kExtendedContentDescription, 700},
                     {WithByte(kExtendedContentDescription, 0, 0x41), 40},
                     {WithByte(kHeaderObject, 0, 0x33), 1500},
                     {WithByte(kDataObject, 15, 0x00), 900}}),
       300 + 700 + 40 + 1500 + 900},
      {"large objects claimed unread", AsfOfObjects({{WithByte(kHeaderObject, 0, 0x33), 9000}, {kDataObject, 12345}}),
       300 + 9000 + 12345},
      {"small data object in the first sector", AsfOfObjects({{kDataObject, 50}}, 100), 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement placement{.sectors = 80, .first = 2, .skip = {4, 9, 10}, .sectorsPerCluster = 4};
    const CarveOutcome outcome = CarvePlaced(CarveAsfObjects, c.file, placement);
    EXPECT_EQ(outcome.claimed, Union(WithClusterTail(FileSectors(2, c.end, placement.skip), 4), placement.skip));
  }
}

TEST(AsfCarverObjects, LongChainsOfSmallObjectsAreFollowedAndReportProgress) {
  // At 400 bytes an object is shorter than a sector, so the walk has to look at object headers in
  // nearly every sector instead of jumping ahead.
  std::vector<std::pair<Guid, int64_t>> objects(90, {WithByte(kHeaderObject, 0, 0x33), 400});
  objects.push_back({kDataObject, 30000});
  const std::vector<uint8_t> file = AsfOfObjects(objects);
  // 66300 bytes take 130 sectors; with the three skipped ones the file runs from sector 1 to 133.
  const int64_t end = 300 + 90 * 400 + 30000;
  const Placement placement{.sectors = 200, .first = 1, .skip = {50, 51, 120}};
  const CarveOutcome outcome = CarvePlaced(CarveAsfObjects, file, placement);
  EXPECT_EQ(outcome.claimed, Union(FileSectors(1, end, placement.skip), placement.skip));
  EXPECT_FALSE(outcome.progress.empty()) << "the buffer was compacted at least once";
}

TEST(AsfCarverObjects, FailedWalksLeaveTheClaimsAsTheyWere) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::optional<SectorNumber> unreadable;
  };
  // A walk fails on an object it doesn't know, a size below the 24 bytes of an object header, or
  // an end it can't reach. The cut to 45 sectors matches the room on the medium: sectors 2 to 47
  // without 5.
  const Case cases[] = {
      {"index before the data", AsfOfObjects({{kSimpleIndexObject, 600}, {kDataObject, 5000}}), std::nullopt},
      {"object of no family", AsfOfObjects({{WithByte(kHeaderObject, 5, 0x00), 600}, {kDataObject, 5000}}),
       std::nullopt},
      {"object of size 0", AsfOfObjects({{WithByte(kHeaderObject, 0, 0x33), 0}, {kDataObject, 5000}}), std::nullopt},
      {"object shorter than its header", AsfOfObjects({{WithByte(kHeaderObject, 0, 0x33), 23}}), std::nullopt},
      {"negative object size", AsfOfObjects({{WithByte(kHeaderObject, 0, 0x33), -1000}}), std::nullopt},
      {"header object of size 0", AsfOfObjects({{kDataObject, 5000}}, 0), std::nullopt},
      {"huge object size", AsfOfObjects({{kDataObject, INT64_MAX}}), std::nullopt},
      {"data object runs past the end", CutTo(AsfOfObjects({{kDataObject, 40000}}), 45 * 512), std::nullopt},
      {"no data object before the end", CutTo(AsfOfObjects({{WithByte(kHeaderObject, 0, 0x33), 22000}}), 45 * 512),
       std::nullopt},
      {"first sector is not an ASF header",
       [] {
         // Built by hand because AsfOfObjects writes an intact Header Object GUID; here byte 10 of
         // it is wrong.
         ByteWriter file;
         PutObject(file, WithByte(kHeaderObject, 10, 0x01), 300);
         PutObject(file, kDataObject, 5000);
         return file.bytes();
       }(),
       std::nullopt},
      // Bytes 0 to 8299 lie in sectors 2 to 19, stepping over 5; the sector
      // holding the end of the data is read, those before it are claimed unread.
      {"unreadable sector at the end of the data", AsfOfObjects({{kDataObject, 8000}}), SectorNumber{19}},
      {"unreadable first sector", AsfOfObjects({{kDataObject, 8000}}), SectorNumber{2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome =
        CarvePlaced(CarveAsfObjects, c.file, {.sectors = 48, .first = 2, .skip = {5}, .unreadable = c.unreadable});
    // Compares the whole claim map, so claims made before the failure must be undone while sector
    // 5 stays claimed.
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(AsfCarver, RandomBytesAfterTheSignatureAreSafe) {
  // The prefix stops at 78 bytes, right behind the file size at 70 to 77, so the random bytes
  // start after the fields this carver needs.
  ExpectRandomTailsAreSafe(CarveAsfBySize, {HeaderWithFileProperties(0, 78).bytes()});
  ByteWriter header;
  header.PutBytes(kHeaderObject);
  // The bare GUID leaves even the header's size to chance; the 24-byte header object is complete,
  // so chance begins with the first object after it.
  ExpectRandomTailsAreSafe(CarveAsfObjects, {header.bytes(), AsfOfObjects({}, 24)});
}

}  // namespace
}  // namespace quenrift
