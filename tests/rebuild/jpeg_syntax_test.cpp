#include "rebuild/jpeg_syntax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"

namespace quenrift {
namespace {

// A JPEG made by a real tool, and how near a cut foreign bytes after it are
// turned down for half the cuts: progressive refinement scans take any bits
// as corrections, so there the decode runs on for longer.
struct Coding {
  std::string name;
  std::string command;  // writes photo.jpg
  size_t medianDistance;
};

const std::string kPicture = "convert -seed 7 -size 320x240 plasma:fractal ";
const std::string kSamples = kPicture + "picture.ppm && cjpeg ";

std::vector<Coding> Codings() {
  return {
      {"Baseline", kPicture + "-quality 85 photo.jpg", 512},
      {"Progressive", kPicture + "-interlace JPEG photo.jpg", 4096},
      {"RestartEveryTwoRows", kPicture + "-define jpeg:restart-interval=2 photo.jpg", 512},
      {"ProgressiveOptimisedWithRestarts", kSamples + "-progressive -optimize -restart 3 picture.ppm > photo.jpg",
       4096},
      {"Grey", kSamples + "-grayscale picture.ppm > photo.jpg", 512},
      {"FullChromaAtTopQuality", kSamples + "-quality 100 -sample 1x1 picture.ppm > photo.jpg", 1024},
      {"RestartEveryBlockRow", kSamples + "-sample 2x2,1x1,1x1 -restart 1B picture.ppm > photo.jpg", 512},
  };
}

class JpegSyntaxCoding : public ::testing::TestWithParam<Coding> {
 protected:
  std::vector<uint8_t> Make(const std::string& command) {
    dir.RunOrFail(command);
    return dir.ReadFile("photo.jpg");
  }
  ScratchDir dir;
};

// Where the first scan's coded data begins.
size_t FirstScanData(const std::vector<uint8_t>& jpeg) {
  for (size_t at = 2; at + 4 < jpeg.size();) {
    const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (jpeg[at + 1] == 0xDA) return at + 2 + length;
    at += 2 + length;
  }
  return jpeg.size();
}

TEST_P(JpegSyntaxCoding, WholeJpegPassesWithOrWithoutPaddingAfterItsEnd) {
  std::vector<uint8_t> jpeg = Make(GetParam().command);
  EXPECT_EQ(FirstBadJpegByte(jpeg), std::nullopt);
  for (const uint8_t pad : {'\r', '\n', ' ', '\0'}) jpeg.push_back(pad);
  EXPECT_EQ(FirstBadJpegByte(jpeg), std::nullopt);
}

// A piece of the data followed by bytes from elsewhere, as a wrong cluster
// after a cut gives them: stale random bytes, text, and another photo's JPEG
// made alike. Every cut is turned down, never before the piece's own bytes
// end; stale bytes and text near the cut. Another photo coded with the same
// tables decodes as well as the image's own data: only where the two part
// in their count of blocks or their coefficients does it fail.
TEST_P(JpegSyntaxCoding, ForeignBytesAfterACutAreTurnedDownNearIt) {
  const std::vector<uint8_t> jpeg = Make(GetParam().command);
  std::string words;
  while (words.size() < jpeg.size()) words += "disk sector page note draft ";
  std::string other = GetParam().command;
  other.replace(other.find("-seed 7"), 7, "-seed 8");
  struct Foreign {
    std::string name;
    std::vector<uint8_t> bytes;
    bool near;
  };
  const std::vector<Foreign> foreign = {{"stale random bytes", SeededBytes(jpeg.size(), 3), true},
                                        {"text", std::vector<uint8_t>(words.begin(), words.end()), true},
                                        {"another photo made alike", Make(other), false}};
  const size_t first = FirstScanData(jpeg);
  ASSERT_LT(first + 64, jpeg.size());
  const size_t step = std::max<size_t>((jpeg.size() - first) / 30, 1);
  for (const Foreign& kind : foreign) {
    SCOPED_TRACE(kind.name);
    std::vector<size_t> distances;
    for (size_t cut = first + 1; cut + 2 < jpeg.size(); cut += step) {
      std::vector<uint8_t> spliced(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
      const std::vector<uint8_t>& tail = kind.bytes;
      for (size_t at = cut; spliced.size() < jpeg.size(); ++at) spliced.push_back(tail[at % tail.size()]);
      if (std::equal(spliced.begin(), spliced.end(), jpeg.begin())) continue;  // the other photo agreed
      const std::optional<size_t> bad = FirstBadJpegByte(spliced);
      ASSERT_TRUE(bad.has_value()) << "cut at " << cut;
      // A scan's header cut in two is blamed from its marker on.
      EXPECT_GE(*bad + 512, cut);
      distances.push_back(*bad > cut ? *bad - cut : 0);
    }
    ASSERT_FALSE(distances.empty());
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    if (kind.near) {
      EXPECT_LE(distances[distances.size() / 2], GetParam().medianDistance);
    }
  }
}

// Given a cluster at a time, the follower goes on from where the last one
// left it, and a copy of it is that place: stale bytes tried from a copy
// are turned down (nearly always within the cluster), while the place itself
// still goes on with the JPEG's own bytes to a whole image. Given as all
// there is, bytes that stop short of the end are turned down.
TEST_P(JpegSyntaxCoding, FollowedAClusterAtATimeFromSavedPlacesTheJpegPasses) {
  constexpr size_t kCluster = 1024;
  const std::vector<uint8_t> jpeg = Make(GetParam().command);
  JpegFollower follower(jpeg.size());
  size_t tried = 0;
  size_t turnedDown = 0;
  for (size_t end = kCluster; end < jpeg.size(); end += kCluster) {
    const ByteView head = ByteView(jpeg).first(end);
    ASSERT_EQ(follower.Follow(head, false), JpegFollower::Status::NeedsMore) << "at " << end;
    ASSERT_LE(follower.Resumed(), end);
    std::vector<uint8_t> stale(head.begin(), head.end());
    const std::vector<uint8_t> noise = SeededBytes(kCluster, static_cast<uint32_t>(end));
    stale.insert(stale.end(), noise.begin(), noise.end());
    JpegFollower copy = follower;
    ++tried;
    turnedDown += copy.Follow(stale, false) == JpegFollower::Status::Bad;
    EXPECT_EQ(JpegFollower(follower).Follow(head, true), JpegFollower::Status::Bad);
  }
  EXPECT_EQ(follower.Follow(jpeg, true), JpegFollower::Status::Good);
  EXPECT_GE(4 * turnedDown, 3 * tried);
}

INSTANTIATE_TEST_SUITE_P(Tools, JpegSyntaxCoding, ::testing::ValuesIn(Codings()),
                         [](const ::testing::TestParamInfo<Coding>& info) { return info.param.name; });

// The offset of the first segment with the marker, or the size.
size_t MarkerAt(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  for (size_t at = 2; at + 4 < jpeg.size();) {
    if (jpeg[at + 1] == marker) return at;
    at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  return jpeg.size();
}

// A JPEG spoiled in one place, and where it must be turned down.
struct Spoilt {
  std::string name;
  void (*spoil)(std::vector<uint8_t>& jpeg);
  size_t (*blamed)(const std::vector<uint8_t>& jpeg);  // of the spoilt JPEG
};

size_t HuffmanSegment(const std::vector<uint8_t>& jpeg) { return MarkerAt(jpeg, 0xC4); }
size_t FrameSegment(const std::vector<uint8_t>& jpeg) { return MarkerAt(jpeg, 0xC0); }
size_t ScanSegment(const std::vector<uint8_t>& jpeg) { return MarkerAt(jpeg, 0xDA); }

size_t FirstRestart(const std::vector<uint8_t>& jpeg) {
  for (size_t at = FirstScanData(jpeg); at + 1 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7) return at;
  }
  return jpeg.size();
}

std::vector<Spoilt> Spoilings() {
  return {
      // Three codes of one bit cannot be.
      {"OversubscribedHuffmanTable", [](std::vector<uint8_t>& j) { j[HuffmanSegment(j) + 5] = 3; }, HuffmanSegment},
      // 65535 by 65535 pixels in a few kilobytes: turned down before any scan.
      {"HugeDimensions",
       [](std::vector<uint8_t>& j) {
         const size_t at = FrameSegment(j);
         std::fill(j.begin() + static_cast<std::ptrdiff_t>(at) + 5, j.begin() + static_cast<std::ptrdiff_t>(at) + 9,
                   0xFF);
       },
       FrameSegment},
      {"ScanOfAComponentTheFrameLacks", [](std::vector<uint8_t>& j) { j[ScanSegment(j) + 5] = 0x77; }, ScanSegment},
      {"ScanWithAnUndefinedTable", [](std::vector<uint8_t>& j) { j[ScanSegment(j) + 6] = 0x33; }, ScanSegment},
      {"RestartMarkerOutOfOrder", [](std::vector<uint8_t>& j) { j[FirstRestart(j) + 1] = 0xD3; }, FirstRestart},
      {"EndMarkerMissing", [](std::vector<uint8_t>& j) { j.resize(j.size() - 2); },
       [](const std::vector<uint8_t>& j) { return j.size(); }},
      {"BytesAfterTheEnd", [](std::vector<uint8_t>& j) { j.push_back('x'); },
       [](const std::vector<uint8_t>& j) { return j.size() - 1; }},
  };
}

class JpegSyntaxHostile : public ::testing::TestWithParam<Spoilt> {};

TEST_P(JpegSyntaxHostile, IsTurnedDownWhereItIsSpoilt) {
  ScratchDir dir;
  dir.RunOrFail(kSamples + "-restart 2 picture.ppm > photo.jpg");
  std::vector<uint8_t> jpeg = dir.ReadFile("photo.jpg");
  GetParam().spoil(jpeg);
  EXPECT_EQ(FirstBadJpegByte(jpeg), GetParam().blamed(jpeg));
}

INSTANTIATE_TEST_SUITE_P(Spoilt, JpegSyntaxHostile, ::testing::ValuesIn(Spoilings()),
                         [](const ::testing::TestParamInfo<Spoilt>& info) { return info.param.name; });

// Codings not followed, and data that is no JPEG from its start, are not
// judged: the check says nothing rather than turn down a good image.
TEST(JpegSyntax, CodingsNotFollowedAreNotJudged) {
  ScratchDir dir;
  dir.RunOrFail(kSamples + "-arithmetic picture.ppm > photo.jpg");
  std::vector<uint8_t> jpeg = dir.ReadFile("photo.jpg");
  const std::vector<uint8_t> noise = SeededBytes(jpeg.size() / 2, 5);
  std::copy(noise.begin(), noise.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
  EXPECT_EQ(FirstBadJpegByte(jpeg), std::nullopt);
  EXPECT_EQ(FirstBadJpegByte(noise), std::nullopt);
  EXPECT_EQ(FirstBadJpegByte({}), std::nullopt);
}

}  // namespace
}  // namespace quenrift
