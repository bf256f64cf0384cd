#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "carvers/format_table.h"
#include "engine/carving_pass.h"
#include "engine/classifier.h"
#include "helpers/byte_writer.h"
#include "helpers/test_medium.h"

namespace quenrift {
namespace {

constexpr uint32_t kSector = 512;

// One sector that starts a file of some kind whose end is nowhere: on a medium
// made of nothing else, every hit's search fails like the one after it.
struct HostileKind {
  const char* name;
  std::vector<uint8_t> (*sector)();
};

std::vector<uint8_t> PdfStart() { return BytesOf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n"); }

std::vector<uint8_t> JpegScanWithoutEnd() {
  // SOI, an APP0 segment, a start-of-scan header, then scan data without FF D9.
  return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
          0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0};
}

std::vector<uint8_t> TiffStripFarAway() {
  // One directory with one strip 96 MiB on, past the end of the medium.
  ByteWriter tiff;
  tiff.PutText("II*");
  tiff.Put8(0);
  tiff.PutLe32(8);
  tiff.PutLe16(2);
  for (const auto& [tag, value] : {std::pair<uint16_t, uint32_t>{273, 96u << 20}, {279, 4096}}) {
    tiff.PutLe16(tag);
    tiff.PutLe16(4);
    tiff.PutLe32(1);
    tiff.PutLe32(value);
  }
  tiff.PutLe32(0);
  return tiff.bytes();
}

// A local file header whose stored data is dataBytes long.
std::vector<uint8_t> ZipRecordStoring(uint32_t dataBytes) {
  ByteWriter zip;
  zip.PutText("PK\x03\x04");
  for (uint16_t field : {20, 0, 0, 0, 0x21}) zip.PutLe16(field);
  zip.PutLe32(0);
  zip.PutLe32(dataBytes);
  zip.PutLe32(dataBytes);
  zip.PutLe16(0);
  zip.PutLe16(0);
  return zip.bytes();
}

// Its data ends where the next sector starts: the walk goes from sector to
// sector to the end of the medium.
std::vector<uint8_t> ZipRecordFillingTheSector() { return ZipRecordStoring(kSector - 30); }

std::vector<uint8_t> PngChunksIntoTheNextSector() {
  // After the header, an IDAT chunk whose end is the next sector's IDAT header.
  ByteWriter png;
  png.PutText("\x89PNG\r\n\x1a\n");
  png.PutBe32(13);
  png.PutText("IHDR");
  png.Fill(13 + 4);
  png.PutBe32(kSector - 8 - 4);
  png.PutText("IDAT");
  return png.bytes();
}

std::vector<uint8_t> Mp4WithHugeMediaData() {
  ByteWriter mp4;
  mp4.PutBe32(24);
  mp4.PutText("ftypisom");
  mp4.PutBe32(0x200);
  mp4.PutText("isommp41");
  mp4.PutBe32(0x7FFFFF00);
  mp4.PutText("mdat");
  return mp4.bytes();
}

// Records that lead 128 KiB on, into the middle of a sector where nothing
// follows them: each attempt claims the record's sectors unread, then fails.
constexpr uint32_t kFarRecordBytes = (128 << 10) + 100;

std::vector<uint8_t> ZipMemberEndingFarOn() { return ZipRecordStoring(kFarRecordBytes); }

std::vector<uint8_t> Id3TagEndingFarOn() {
  ByteWriter id3;
  id3.PutText("ID3");
  for (uint8_t field : {3, 0, 0}) id3.Put8(field);
  for (const int shift : {21, 14, 7, 0}) id3.Put8(static_cast<uint8_t>((kFarRecordBytes >> shift) & 0x7F));
  return id3.bytes();
}

const HostileKind kKinds[] = {
    {"pdf", PdfStart},
    {"jpeg", JpegScanWithoutEnd},
    {"tiff", TiffStripFarAway},
    {"zip", ZipRecordFillingTheSector},
    {"png", PngChunksIntoTheNextSector},
    {"mp4", Mp4WithHugeMediaData},
    {"zip_member_far_on", ZipMemberEndingFarOn},
    {"id3_tag_far_on", Id3TagEndingFarOn},
};

struct Work {
  int64_t reads = 0;        // reads through the volume
  int64_t sectorsTaken = 0;  // as the carvers report their progress, every 200 sectors
  uint32_t written = 0;
};

// Runs the whole carving pass over a medium whose every sector is the given one.
Work CarveHostileMedium(const HostileKind& kind, SectorNumber sectors) {
  std::vector<uint8_t> sector = kind.sector();
  sector.resize(kSector);
  std::vector<uint8_t> bytes;
  for (SectorNumber i = 0; i < sectors; ++i) bytes.insert(bytes.end(), sector.begin(), sector.end());
  TestMedium medium(std::move(bytes));
  HitList hits;
  const TypeCode code = SectorClassifier(KnownFormats()).Classify(sector.data());
  for (SectorNumber i = 0; i < sectors; ++i) hits.push_back({i, code});

  RunFlags flags;
  const int64_t readsBefore = medium.volume().Reads();
  const uint32_t written =
      RunCarvingPass(medium.run(), hits, flags, KnownFormats());
  return {medium.volume().Reads() - readsBefore, static_cast<int64_t>(medium.observer().carverProgress.size()) * 200,
          written};
}

class HostileMedium : public ::testing::TestWithParam<HostileKind> {};

// Before, each hit read on to the failure the hit after it had met: the work
// grew with the square of the medium. Now it is a few reads per hit, and
// doubling the medium doubles it.
TEST_P(HostileMedium, CarvingWorkGrowsInStepWithTheMedium) {
  const SectorNumber small = 1024;
  const Work once = CarveHostileMedium(GetParam(), small);
  const Work twice = CarveHostileMedium(GetParam(), 2 * small);
  EXPECT_EQ(once.written, 0u);
  EXPECT_EQ(twice.written, 0u);
  EXPECT_LE(once.reads, 2 * small);
  EXPECT_LE(twice.reads, 2 * 2 * small);
  EXPECT_LE(twice.reads * 10, once.reads * 22);
  EXPECT_LE(once.sectorsTaken, 4 * small);
  EXPECT_LE(twice.sectorsTaken, 4 * 2 * small);
}

std::string KindName(const ::testing::TestParamInfo<HostileKind>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EverySectorAStart, HostileMedium, ::testing::ValuesIn(kKinds), KindName);


}  // namespace
}  // namespace quenrift
