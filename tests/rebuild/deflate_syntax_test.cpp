#include "rebuild/deflate_syntax.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "helpers/seeded_bytes.h"
#include "rebuild/flate.h"

namespace quenrift {
namespace {

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& input, int level, int strategy) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  std::vector<uint8_t> output(deflateBound(&stream, input.size()) + 64);
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

// Text with repeats, a few shades (as scanned images deflate), and noise.
std::vector<std::vector<uint8_t>> Contents() {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "page " + std::to_string(i % 97) + " of the draft; ";
  std::vector<uint8_t> shades = SeededBytes(60000, 1);
  for (uint8_t& byte : shades) byte = static_cast<uint8_t>(byte % 6 * 40);
  return {std::vector<uint8_t>(text.begin(), text.end()), shades, SeededBytes(40000, 2), {}};
}

struct Shape {
  int level;
  int strategy;
};
constexpr Shape kShapes[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                             {9, Z_FIXED},            {6, Z_HUFFMAN_ONLY},     {6, Z_RLE}};

// Streams of every block kind end exactly where zlib's do, whether the bytes
// come all at once or a sector at a time with the place kept between.
TEST(DeflateSyntax, EndsWhereTheStreamEndsWholeOrInPieces) {
  for (const std::vector<uint8_t>& content : Contents()) {
    for (const Shape& shape : kShapes) {
      SCOPED_TRACE("level " + std::to_string(shape.level) + " strategy " + std::to_string(shape.strategy) +
                   " size " + std::to_string(content.size()));
      const std::vector<uint8_t> stream = Deflate(content, shape.level, shape.strategy);
      DeflateSyntax::Place whole;
      ASSERT_EQ(DeflateSyntax::Run(whole, stream), DeflateSyntax::Status::Ended);
      EXPECT_EQ(DeflateSyntax::EndByte(whole), static_cast<int64_t>(stream.size()));
      EXPECT_EQ(whole.produced, static_cast<int64_t>(content.size()));
      DeflateSyntax::Place stepwise;
      DeflateSyntax::Status status = DeflateSyntax::Status::NeedsMore;
      for (size_t end = 512; status == DeflateSyntax::Status::NeedsMore; end += 512) {
        const ByteView prefix = ByteView(stream).first(std::min(end, stream.size()));
        status = DeflateSyntax::Run(stepwise, prefix);
        if (end >= stream.size() + 512) break;
      }
      EXPECT_EQ(status, DeflateSyntax::Status::Ended);
      EXPECT_EQ(stepwise.bit, whole.bit);
    }
  }
}

// Mutated and truncated streams: whatever zlib inflates to its end is never
// turned down, and what is turned down zlib cannot inflate either.
// The slack a decode keeps tells exactly how many fewer bytes produced
// before its place it can do with: with that many fewer it goes alike, with
// one more fewer a distance reaches too far.
TEST(DeflateSyntax, SlackTellsHowManyFewerBytesBeforeADecodeCanDoWith) {
  const std::vector<uint8_t> content = Contents()[1];
  const std::vector<uint8_t> stream = Deflate(content, 6, Z_DEFAULT_STRATEGY);
  for (const size_t split : {size_t{2048}, size_t{6000}, stream.size() / 2}) {
    SCOPED_TRACE("split at " + std::to_string(split));
    DeflateSyntax::Place start;
    ASSERT_EQ(DeflateSyntax::Run(start, ByteView(stream).first(split)), DeflateSyntax::Status::NeedsMore);
    start.slack = DeflateSyntax::kNoMatch;
    DeflateSyntax::Place whole = start;
    ASSERT_EQ(DeflateSyntax::Run(whole, stream), DeflateSyntax::Status::Ended);
    ASSERT_NE(whole.slack, DeflateSyntax::kNoMatch);
    ASSERT_GE(whole.slack, 0);
    DeflateSyntax::Place fewest = start;
    fewest.produced -= whole.slack;
    EXPECT_EQ(DeflateSyntax::Run(fewest, stream), DeflateSyntax::Status::Ended);
    EXPECT_EQ(fewest.bit, whole.bit);
    EXPECT_EQ(fewest.produced, whole.produced - whole.slack);
    DeflateSyntax::Place tooFew = start;
    tooFew.produced -= whole.slack + 1;
    EXPECT_EQ(DeflateSyntax::Run(tooFew, stream), DeflateSyntax::Status::Failed);
  }
}

TEST(DeflateSyntax, NeverTurnsDownWhatZlibInflates) {
  std::mt19937 random(7);
  int failures = 0;
  for (const std::vector<uint8_t>& content : Contents()) {
    for (const Shape& shape : kShapes) {
      const std::vector<uint8_t> stream = Deflate(content, shape.level, shape.strategy);
      for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> mutated = stream;
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
          mutated[random() % mutated.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        DeflateSyntax::Place place;
        const DeflateSyntax::Status status = DeflateSyntax::Run(place, mutated);
        const InflateOutcome inflated = InflateWhole(mutated, false);
        if (inflated.ended) {
          EXPECT_EQ(status, DeflateSyntax::Status::Ended);
          EXPECT_EQ(DeflateSyntax::EndByte(place), inflated.consumed);
        }
        if (status == DeflateSyntax::Status::Failed) {
          ++failures;
          EXPECT_FALSE(inflated.ended);
        }
      }
    }
  }
  // Most bit flips land in Huffman data, where they break the syntax.
  EXPECT_GT(failures, 300);
}

// The first half of a stream, then stale random bytes.
std::vector<uint8_t> HalfThenNoise(const std::vector<uint8_t>& stream, size_t noiseBytes, uint32_t seed) {
  std::vector<uint8_t> bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
  const std::vector<uint8_t> noise = SeededBytes(noiseBytes, seed);
  bytes.insert(bytes.end(), noise.begin(), noise.end());
  return bytes;
}

// Random bytes after a valid beginning are turned down within a few hundred
// bytes most of the time: what makes the search for a missing piece cheap.
TEST(DeflateSyntax, RandomBytesSoonBreakTheSyntax) {
  const std::vector<uint8_t> stream = Deflate(Contents()[1], 6, Z_DEFAULT_STRATEGY);
  int caught = 0;
  for (uint32_t seed = 0; seed < 200; ++seed) {
    const std::vector<uint8_t> bytes = HalfThenNoise(stream, 1024, 100 + seed);
    DeflateSyntax::Place place;
    caught += DeflateSyntax::Run(place, bytes) == DeflateSyntax::Status::Failed;
  }
  EXPECT_GT(caught, 120);
}

// Rows of a PNG predictor as images hold them: a filter type, then the
// filtered samples of a row of 64 pixels, of a noisy picture or of one in a
// few shades (whose repeats deflate to matches running across rows).
constexpr int64_t kRowLength = 1 + 64 * 3;
enum class Picture { Noisy, Shaded };
std::vector<uint8_t> PredictorRows(int rows, uint32_t seed, int badFilterRow = -1, Picture picture = Picture::Noisy) {
  std::vector<uint8_t> samples = SeededBytes(static_cast<size_t>(rows * kRowLength), seed);
  if (picture == Picture::Shaded) {
    for (uint8_t& sample : samples) sample = static_cast<uint8_t>(10 + sample % 6 * 40);
  }
  for (size_t i = 0; i < samples.size(); i += kRowLength) {
    const int row = static_cast<int>(i / kRowLength);
    samples[i] = static_cast<uint8_t>(row == badFilterRow ? 9 : row % 5);
  }
  return samples;
}

// Rows whose filter types are all 0 to 4 pass with the row check, whole or a
// sector at a time, for every block kind; one row led by another byte fails,
// where the syntax alone lets it through.
TEST(DeflateSyntax, PredictorRowsMustBeLedByAFilterType) {
  for (const Picture picture : {Picture::Noisy, Picture::Shaded}) {
    for (const Shape& shape : kShapes) {
      SCOPED_TRACE("level " + std::to_string(shape.level) + " strategy " + std::to_string(shape.strategy) +
                   (picture == Picture::Shaded ? " shaded" : " noisy"));
      const std::vector<uint8_t> good = Deflate(PredictorRows(100, 7, -1, picture), shape.level, shape.strategy);
      DeflateSyntax::Place whole;
      EXPECT_EQ(DeflateSyntax::Run(whole, good, kRowLength), DeflateSyntax::Status::Ended);
      EXPECT_EQ(whole.produced, 100 * kRowLength);
      DeflateSyntax::Place stepwise;
      DeflateSyntax::Status status = DeflateSyntax::Status::NeedsMore;
      for (size_t end = 512; status == DeflateSyntax::Status::NeedsMore; end += 512) {
        status = DeflateSyntax::Run(stepwise, ByteView(good).first(std::min(end, good.size())), kRowLength);
      }
      EXPECT_EQ(status, DeflateSyntax::Status::Ended);
      // A bad filter byte is a literal (or stored) only where no earlier
      // bytes repeat it: the noise of the one picture keeps it one, and no
      // sample of the other is that byte.
      const std::vector<uint8_t> bad = Deflate(PredictorRows(100, 7, 40, picture), shape.level, shape.strategy);
      DeflateSyntax::Place unchecked;
      EXPECT_EQ(DeflateSyntax::Run(unchecked, bad), DeflateSyntax::Status::Ended);
      DeflateSyntax::Place checked;
      EXPECT_EQ(DeflateSyntax::Run(checked, bad, kRowLength), DeflateSyntax::Status::Failed);
    }
  }
}

// Deep in a Huffman block every bit string decodes, so random bytes after
// half of a stream of rows often keep its syntax for a whole sector; the
// rows' filter types turn nearly all of them down (a noisy picture's samples
// are seldom 0 to 4).
TEST(DeflateSyntax, RowsTurnDownRandomBytesThatKeepTheSyntax) {
  const std::vector<uint8_t> stream = Deflate(PredictorRows(400, 8), 6, Z_DEFAULT_STRATEGY);
  int keptSyntax = 0;
  int keptRows = 0;
  for (uint32_t seed = 0; seed < 200; ++seed) {
    const std::vector<uint8_t> bytes = HalfThenNoise(stream, 512, 300 + seed);
    DeflateSyntax::Place syntax;
    keptSyntax += DeflateSyntax::Run(syntax, bytes) != DeflateSyntax::Status::Failed;
    DeflateSyntax::Place rows;
    keptRows += DeflateSyntax::Run(rows, bytes, kRowLength) != DeflateSyntax::Status::Failed;
  }
  EXPECT_GT(keptSyntax, 50);
  EXPECT_LT(keptRows, 10);
}

}  // namespace
}  // namespace quenrift
