#include "rebuild/flate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/seeded_bytes.h"
#include "support/zlib_component.h"

namespace quenrift {
namespace {

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& raw) {
  TZLB zlib;
  zlib.SetCompressLevel(TCompressionLevel::clMax);
  zlib.CompressToStream(raw.data(), raw.size());
  return zlib.Output().Bytes();
}

// Text-like bytes that deflate a few times over, as content streams do.
std::vector<uint8_t> Ordinary(size_t size) {
  std::vector<uint8_t> bytes = SeededBytes(size, 3);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>('a' + byte % 8);
  return bytes;
}

TEST(CheckFlate, OrdinaryStreamInflatesWholeWithItsChecksum) {
  const std::vector<uint8_t> raw = Ordinary(100'000);
  std::vector<uint8_t> data = Compressed(raw);
  const size_t size = data.size();
  data.resize(size + 7, '\n');  // the line end before "endstream"

  const FlateCheck kept = CheckFlate(data, raw.size() + 1);
  EXPECT_TRUE(kept.good);
  EXPECT_TRUE(kept.whole);
  EXPECT_EQ(kept.consumed, static_cast<int64_t>(size));
  EXPECT_EQ(kept.kept, raw);

  const FlateCheck prefix = CheckFlate(data, 1000);
  EXPECT_TRUE(prefix.good);
  EXPECT_FALSE(prefix.whole);
  EXPECT_EQ(prefix.kept, std::vector<uint8_t>(raw.begin(), raw.begin() + 1000));

  // A wrong Adler-32 is caught where the output is inflated whole.
  std::vector<uint8_t> badSum = data;
  badSum[size - 1] ^= 1;
  EXPECT_FALSE(CheckFlate(badSum, 0).good);
}

// Far more output than kInflatedPerStoredByte times the data: the rest is
// followed by its syntax alone, which still turns down bytes that cannot be
// the stream and says where the data ends.
TEST(CheckFlate, StreamInflatingFarPastItsSizeIsJudgedByItsSyntax) {
  const std::vector<uint8_t> raw(64 << 20, 0);
  const std::vector<uint8_t> data = Compressed(raw);
  ASSERT_GT(static_cast<int64_t>(raw.size()), kInflatedPerStoredByte * static_cast<int64_t>(data.size()));

  const FlateCheck check = CheckFlate(data, 4096);
  EXPECT_TRUE(check.good);
  EXPECT_FALSE(check.whole);
  EXPECT_EQ(check.consumed, static_cast<int64_t>(data.size()));
  EXPECT_EQ(check.kept, std::vector<uint8_t>(4096, 0));

  struct Fault {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> noise = data;
  const std::vector<uint8_t> stale = SeededBytes(data.size() / 2, 9);
  std::copy(stale.begin(), stale.end(), noise.begin() + static_cast<std::ptrdiff_t>(data.size() / 4));
  const std::vector<Fault> faults = {
      {"cut short", std::vector<uint8_t>(data.begin(), data.end() - 100)},
      {"stale bytes inside", noise},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    const FlateCheck faulty = CheckFlate(fault.data, 0);
    EXPECT_FALSE(faulty.good);
    EXPECT_LE(faulty.consumed, static_cast<int64_t>(fault.data.size()));
  }
}

}  // namespace
}  // namespace quenrift
