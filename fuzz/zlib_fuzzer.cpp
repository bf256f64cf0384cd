// The compression component on any bytes. Inflating them must agree with
// zlib's own one-call inflate (same bytes out, or a failure for both), fail
// only by its own exception, and any bytes must survive a round trip.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "support/zlib_component.h"

namespace {

using namespace quenrift;

// Deflate makes at most about 1032 bytes of one input byte.
constexpr size_t kLargestInflation = 1032;

void InflateAgreesWithZlib(const uint8_t* data, size_t size) {
  TZLB component;
  bool inflated = true;
  try {
    component.DecompressToStream(data, size);
  } catch (const EDecompressionError&) {
    inflated = false;
  }
  // Left unset: zlib writes what it inflates, and only that is compared.
  uLongf expectedSize = static_cast<uLongf>(size * kLargestInflation + 64);
  const auto expected = std::make_unique_for_overwrite<uint8_t[]>(expectedSize);
  uLong consumed = static_cast<uLong>(size);
  const bool zlibInflated = uncompress2(expected.get(), &expectedSize, data, &consumed) == Z_OK;
  Require(inflated == zlibInflated, "the component inflates exactly what zlib inflates");
  if (!inflated) return;
  const std::vector<uint8_t>& output = component.Output().Bytes();
  Require(output.size() == expectedSize && std::equal(output.begin(), output.end(), expected.get()),
          "the component's bytes are zlib's");
  Require(component.Output().GetPosition64() == 0, "the output is positioned at its start");
}

void RoundTrip(const uint8_t* data, size_t size) {
  static constexpr TCompressionLevel kLevels[] = {TCompressionLevel::clNone, TCompressionLevel::clFastest,
                                                  TCompressionLevel::clNormal, TCompressionLevel::clMax};
  TZLB packer;
  packer.SetCompressLevel(kLevels[size % 4]);
  packer.CompressToStream(data, size);
  const std::vector<uint8_t> packed = packer.Output().Bytes();
  TZLB unpacker;
  unpacker.DecompressToStream(packed.data(), packed.size());
  const std::vector<uint8_t>& unpacked = unpacker.Output().Bytes();
  Require(unpacked.size() == size && (size == 0 || std::memcmp(unpacked.data(), data, size) == 0),
          "compressed bytes inflate to themselves");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InflateAgreesWithZlib(data, size);
  RoundTrip(data, size);
  return 0;
}
