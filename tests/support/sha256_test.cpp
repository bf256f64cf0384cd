/*
 * Compares SHA-256 digests in lowercase hex with known values, once through the one-call function
 * and once by feeding an object in pieces.
 */
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenrift {
namespace {

std::vector<uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The published test vectors, and lengths on both sides of the padding's
// block boundary (55, 56 and 64 bytes).
TEST(Sha256, PublishedVectorsAndPaddingBoundaries) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  // The input length is printed on a mismatch, which tells the padding cases apart.
  for (const auto& [input, digest] : cases) EXPECT_EQ(Sha256Hex(BytesOf(input)), digest) << input.size();
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::vector<uint8_t> million(1000000, 'a');
  Sha256 pieces;
  for (size_t at = 0; at < million.size(); at += 777) {
    // The last piece takes what is left: 1287 pieces of 777 bytes cover 999,999, so the final one
    // holds a single byte. As 777 is not a multiple of the 64-byte block, pieces also end in the
    // middle of blocks.
    pieces.Add(std::span<const uint8_t>(million).subspan(at, std::min<size_t>(777, million.size() - at)));
  }
  EXPECT_EQ(pieces.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace quenrift
