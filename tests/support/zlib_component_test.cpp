/*
 * Checks the compression component against zlib itself, in both directions. Helpers make test
 * bytes, call zlib's one-shot functions for reference results, and wrap the component so that each
 * call gets a new object. The tests compare streams byte for byte, vary the size estimate to force
 * the output to grow, and feed cut, damaged or dictionary-bound streams that must raise an error
 * carrying zlib's own message text.
 */
#include "support/zlib_component.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "helpers/seeded_bytes.h"

namespace quenrift {
namespace {

// Text-like bytes that compress well but not to nothing.
std::vector<uint8_t> TextBytes(size_t count) {
  const std::string line = "%PDF-1.4 obj << /Type /Page /Contents 12 0 R >> endobj stream endstream\n";
  std::vector<uint8_t> bytes(count);
  // The shift changes every 4099 bytes: indexes 0 to 4098 keep the line as it is, 4099 to 8197 add
  // 1, the next run adds 2, and then it starts again at 0.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(line[i % line.size()] + (i / 4099) % 3);
  return bytes;
}

// What zlib itself makes at a level, with the default window and memory settings.
std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& input, int level) {
  // compressBound gives the worst case, so compress2 cannot run out of room. The size variable is
  // the capacity on entry and the real length on return.
  uLongf size = compressBound(static_cast<uLong>(input.size()));
  std::vector<uint8_t> output(size);
  EXPECT_EQ(compress2(output.data(), &size, input.data(), static_cast<uLong>(input.size()), level), Z_OK);
  output.resize(size);
  return output;
}

std::vector<uint8_t> ZlibUncompress(const std::vector<uint8_t>& input, size_t expectedSize) {
  uLongf size = static_cast<uLongf>(expectedSize);
  // The spare byte gives an empty result a real buffer. zlib is still told the exact expected
  // size, so a longer result fails the Z_OK check.
  std::vector<uint8_t> output(expectedSize + 1);
  EXPECT_EQ(uncompress(output.data(), &size, input.data(), static_cast<uLong>(input.size())), Z_OK);
  output.resize(size);
  return output;
}

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& input, TCompressionLevel level, size_t estimate = 0) {
  TZLB zlb;
  zlb.SetCompressLevel(level);
  zlb.CompressToStream(input.data(), input.size(), estimate);
  // The output must be rewound after the call, so a reader starts at the first byte.
  EXPECT_EQ(zlb.Output().GetPosition64(), 0);
  return zlb.Output().Bytes();
}

std::vector<uint8_t> Decompressed(const std::vector<uint8_t>& input, size_t estimate = 0) {
  TZLB zlb;
  // An error raised here passes through to the caller, which is what DecompressionErrorOf relies
  // on.
  zlb.DecompressToStream(input.data(), input.size(), estimate);
  EXPECT_EQ(zlb.Output().GetPosition64(), 0);
  return zlb.Output().Bytes();
}

// Runs the call and returns the message of the EDecompressionError it raises.
template <typename Call>
std::string DecompressionErrorOf(Call call) {
  try {
    call();
  } catch (const EDecompressionError& error) {
    // Binding to the base type compiles only while EDecompressionError derives from EZlibError, so
    // handlers written for the base keep working.
    const EZlibError& base = error;
    return base.what();
  }
  // Reached when the call returns normally. An exception of another type is not caught here and
  // fails the test through gtest.
  ADD_FAILURE() << "no EDecompressionError";
  return {};
}

struct LevelCase {
  TCompressionLevel level;
  int zlibLevel;
};

// Pairs each component level with the number zlib takes for it. Z_DEFAULT_COMPRESSION is -1, which
// zlib treats as level 6.
const LevelCase kLevels[] = {
    {TCompressionLevel::clNone, 0},
    {TCompressionLevel::clFastest, 1},
    {TCompressionLevel::clNormal, Z_DEFAULT_COMPRESSION},
    {TCompressionLevel::clMax, 9},
};

TEST(ZlibComponent, NewComponentCompressesAtZlibsDefaultLevelIntoAnEmptyOutput) {
  TZLB zlb;
  EXPECT_EQ(zlb.CompressLevel(), TCompressionLevel::clNormal);
  EXPECT_TRUE(zlb.Output().Bytes().empty());
}

TEST(ZlibComponent, EveryLevelMakesZlibsOwnStreamAndRoundTrips) {
  // The empty input matters because its compressed form is still a complete stream with header and
  // check value.
  const std::vector<std::vector<uint8_t>> inputs = {
      {}, TextBytes(100), SeededBytes(300000, 7), TextBytes(6 * 1024 * 1024)};
  for (const LevelCase& level : kLevels) {
    for (const std::vector<uint8_t>& input : inputs) {
      SCOPED_TRACE(testing::Message() << "zlib level " << level.zlibLevel << ", " << input.size() << " bytes");
      const std::vector<uint8_t> compressed = Compressed(input, level.level);
      EXPECT_EQ(ZlibUncompress(compressed, input.size()), input);
      // zlib cuts stored blocks to the output room it is given, so only compressed levels match byte for byte.
      if (level.zlibLevel != 0) {
        EXPECT_EQ(compressed, ZlibCompress(input, level.zlibLevel));
      }
      EXPECT_EQ(Decompressed(compressed), input);
    }
  }
}

TEST(ZlibComponent, StoredLevelGrowsPastTheEstimateAndKeepsEveryByte) {
  const std::vector<uint8_t> input = TextBytes(200000);
  const std::vector<uint8_t> stored = Compressed(input, TCompressionLevel::clNone);
  // A stored block holds at most 65535 bytes and costs 5 more, so 200000 bytes need at least 4
  // blocks: 20 bytes of block headers plus 6 for the zlib header and check value.
  EXPECT_GT(stored.size(), input.size());
  EXPECT_EQ(Decompressed(stored), input);
  EXPECT_LT(Compressed(input, TCompressionLevel::clFastest).size(), input.size() / 4);
}

TEST(ZlibComponent, TinyEstimatesStillGiveTheWholeResult) {
  const std::vector<uint8_t> input = TextBytes(3 * 1024 * 1024 + 17);
  // With an estimate of one byte the output has to grow many times over, and the comparison below
  // shows that growing does not change the stream.
  const std::vector<uint8_t> compressed = Compressed(input, TCompressionLevel::clMax, 1);
  EXPECT_EQ(compressed, ZlibCompress(input, 9));
  EXPECT_EQ(Decompressed(compressed, 1), input);
}

TEST(ZlibComponent, ShortStreamInflatesToExactlyItsLength) {
  const std::vector<uint8_t> text = TextBytes(100);
  // The output must be trimmed to the 100 bytes produced, with no spare room left at its end.
  EXPECT_EQ(Decompressed(ZlibCompress(text, Z_DEFAULT_COMPRESSION)).size(), 100u);
}

TEST(ZlibComponent, StreamFarLargerThanItsInputInflatesWhole) {
  const std::vector<uint8_t> zeros(12 * 1024 * 1024 + 5, 0);
  const std::vector<uint8_t> compressed = ZlibCompress(zeros, 9);
  // Guards the premise: more than 12 MiB must come out of under 32 KiB, so a buffer sized from the
  // input alone would be far too small.
  ASSERT_LT(compressed.size(), 32768u);
  EXPECT_EQ(Decompressed(compressed), zeros);
}

TEST(ZlibComponent, SecondCallReplacesTheFirstOutput) {
  TZLB zlb;
  const std::vector<uint8_t> large = TextBytes(50000);
  const std::vector<uint8_t> small = TextBytes(10);
  // The first result is longer than the 10 bytes that follow, so leftovers would show up in the
  // contents or the size.
  zlb.CompressToStream(large.data(), large.size());
  const std::vector<uint8_t> compressedSmall = ZlibCompress(small, Z_DEFAULT_COMPRESSION);
  zlb.DecompressToStream(compressedSmall.data(), compressedSmall.size());
  EXPECT_EQ(zlb.Output().Bytes(), small);
  EXPECT_EQ(zlb.Output().GetSize64(), 10);
  EXPECT_EQ(zlb.Output().GetPosition64(), 0);
}

TEST(ZlibComponent, CutShortStreamRaisesInsteadOfGrowingForever) {
  const std::vector<uint8_t> input = TextBytes(4 * 1024 * 1024);
  const std::vector<uint8_t> whole = ZlibCompress(input, 6);
  // Lengths 1 and 2 end within or right after the two-byte header, and the last one lacks just the
  // final byte of the check value, when all the text has already been inflated.
  for (const size_t kept : {size_t{0}, size_t{1}, size_t{2}, size_t{40}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(testing::Message() << kept << " of " << whole.size() << " bytes");
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
    EXPECT_EQ(DecompressionErrorOf([&] { Decompressed(cut); }), zError(Z_BUF_ERROR));
  }
}

TEST(ZlibComponent, DamagedStreamRaisesWithZlibsMessage) {
  const std::vector<uint8_t> whole = ZlibCompress(TextBytes(5000), 6);
  struct DamageCase {
    const char* name;
    size_t offset;
  };
  // Offset 0 spoils the header, where 0x78 becomes 0x22 and no longer names the deflate method.
  // The second offset lies in the four-byte Adler-32 trailer, so that damage shows only after the
  // data has been inflated.
  for (const DamageCase& damage : {DamageCase{"header", 0}, DamageCase{"check value", whole.size() - 2}}) {
    SCOPED_TRACE(damage.name);
    std::vector<uint8_t> damaged = whole;
    damaged[damage.offset] ^= 0x5A;
    EXPECT_EQ(DecompressionErrorOf([&] { Decompressed(damaged); }), zError(Z_DATA_ERROR));
  }
  // The text starts with "%P", 0x25 0x50. Read as one number that is 9552, which is not a multiple
  // of 31 as a zlib header must be.
  const std::vector<uint8_t> notZlib = TextBytes(300);
  EXPECT_EQ(DecompressionErrorOf([&] { Decompressed(notZlib); }), zError(Z_DATA_ERROR));
}

TEST(ZlibComponent, StreamNeedingAPresetDictionaryRaises) {
  const std::string dictionary = "endobj stream endstream";
  const std::vector<uint8_t> input = TextBytes(1000);
  z_stream stream{};
  ASSERT_EQ(deflateInit(&stream, 6), Z_OK);
  // The dictionary has to be set after deflateInit and before the first deflate call. It marks the
  // header, and inflate then stops with Z_NEED_DICT until it is given the same dictionary.
  ASSERT_EQ(deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                                 static_cast<uInt>(dictionary.size())),
            Z_OK);
  // deflateBound leaves room for the whole stream, so a single call with Z_FINISH reaches
  // Z_STREAM_END.
  std::vector<uint8_t> compressed(deflateBound(&stream, input.size()));
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = compressed.data();
  stream.avail_out = static_cast<uInt>(compressed.size());
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  EXPECT_EQ(DecompressionErrorOf([&] { Decompressed(compressed); }), zError(Z_NEED_DICT));
}

}  // namespace
}  // namespace quenrift
