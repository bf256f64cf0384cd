#include "carvers/mp3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carvers/mpeg_audio_frame.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

// ID3v2.3 tag of tagBytes after its header, then count MPEG 1 layer III
// frames of 128 kbit/s at 44.1 kHz (417 bytes), without padding.
std::vector<uint8_t> CraftMp3(int count, uint32_t tagBytes = 30) {
  ByteWriter mp3;
  mp3.PutText("ID3").PutBytes({3, 0, 0});
  mp3.PutBytes({static_cast<uint8_t>((tagBytes >> 21) & 0x7F), static_cast<uint8_t>((tagBytes >> 14) & 0x7F),
                static_cast<uint8_t>((tagBytes >> 7) & 0x7F), static_cast<uint8_t>(tagBytes & 0x7F)});
  mp3.Fill(tagBytes, 0);
  for (int i = 0; i < count; ++i) mp3.PutBytes({0xFF, 0xFB, 0x90, 0x00}).Fill(417 - 4, 0x24);
  return mp3.bytes();
}

std::vector<SectorNumber> ExpectedClaims(const std::vector<uint8_t>& file, const Placement& placement) {
  return Union(WithClusterTail(FileSectors(placement.first, static_cast<int64_t>(file.size()), placement.skip),
                               placement.sectorsPerCluster),
               placement.skip);
}

TEST(MpegAudioFrame, HeadersGiveTheirFrameLengths) {
  struct Case {
    std::vector<uint8_t> header;
    int32_t bytes;
  };
  const Case cases[] = {
      {{0xFF, 0xFB, 0x90, 0x00}, 417},  // MPEG 1 layer III, 128 kbit/s, 44.1 kHz
      {{0xFF, 0xFB, 0x92, 0x00}, 418},  // the same with padding
      {{0xFF, 0xF3, 0x84, 0x00}, 192},  // MPEG 2 layer III, 64 kbit/s, 24 kHz: 72 * 64000 / 24000
      {{0xFF, 0xFD, 0x94, 0x00}, 480},  // MPEG 1 layer II, 160 kbit/s, 48 kHz
      {{0xFF, 0xFF, 0x90, 0x00}, 312},  // MPEG 1 layer I, 288 kbit/s, 44.1 kHz: 12 * 288000 / 44100 = 78, * 4
  };
  for (const Case& c : cases) {
    const auto frame = ReadMpegAudioFrame(c.header.data());
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->bytes, c.bytes);
  }
  for (const std::vector<uint8_t>& bad : std::vector<std::vector<uint8_t>>{
           {0xFF, 0xEB, 0x90, 0x00},   // reserved version
           {0xFF, 0xF9, 0x90, 0x00},   // reserved layer
           {0xFF, 0xFB, 0xF0, 0x00},   // bad bit rate
           {0xFF, 0xFB, 0x00, 0x00},   // free bit rate
           {0xFF, 0xFB, 0x9C, 0x00},   // reserved sample rate
           {0xFF, 0xF1, 0x50, 0x80}})  // ADTS (AAC) sync
    EXPECT_FALSE(ReadMpegAudioFrame(bad.data()).has_value());
}

TEST(Mp3Carver, FileMadeByAToolIsClaimedExactlyAcrossForeignSectors) {
  ScratchDir dir;
  dir.RunOrFail(
      "ffmpeg -y -loglevel error -fflags +bitexact -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame "
      "-b:a 64k -id3v2_version 3 -write_id3v1 1 -metadata title=Tone tone.mp3");
  const std::vector<uint8_t> mp3 = dir.ReadFile("tone.mp3");
  ASSERT_EQ(std::string(mp3.end() - 128, mp3.end() - 125), "TAG");
  const Placement placement{.sectors = 80, .first = 2, .skip = {3, 7, 8}, .sectorsPerCluster = 4};
  EXPECT_EQ(CarvePlaced(CarveMp3, mp3, placement).claimed, ExpectedClaims(mp3, placement));
}

TEST(Mp3Carver, FramesEndTheFileWhereTheyStop) {
  // Stale bytes after the last frame are not taken.
  std::vector<uint8_t> file = CraftMp3(10);
  const size_t length = file.size();
  file.resize(length + 2000, 0x66);
  const Placement placement{.sectors = 60, .first = 1};
  EXPECT_EQ(CarvePlaced(CarveMp3, file, placement).claimed,
            ExpectedClaims(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)),
                           placement));
}

TEST(Mp3Carver, TagsWithoutEnoughFramesOrBrokenTagsLeaveTheClaimsAsTheyWere) {
  std::vector<uint8_t> highBit = CraftMp3(10);
  highBit[6] = 0x80;
  // 256 MiB of tag: more than any file followed.
  std::vector<uint8_t> hugeTag = CraftMp3(10);
  for (size_t i = 6; i < 10; ++i) hugeTag[i] = 0x7F;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"three frames", CraftMp3(3)},
      {"tag size with a high bit", highBit},
      {"tag larger than the largest file", hugeTag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CarveOutcome outcome = CarvePlaced(CarveMp3, c.file, {.sectors = 40, .first = 3});
    EXPECT_EQ(outcome.after, outcome.before);
  }
}

TEST(Mp3Carver, RandomBytesAfterTheTagAreSafe) {
  ExpectRandomTailsAreSafe(CarveMp3, {{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}, {'I', 'D', '3', 4, 0, 0, 0, 0, 1, 0}});
}

}  // namespace
}  // namespace quenrift
