#include "carvers/sevenzip.h"

#include <array>
#include <cstring>

#include "carvers/claim_by_count.h"
#include "engine/carve_candidate.h"
#include "support/endian.h"

namespace quenrift {
namespace {

// The signature and format version 0.3; other versions are not taken.
constexpr std::array<uint8_t, 8> kSignature = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x03};
constexpr uint64_t kSignatureHeaderBytes = 32;
constexpr int32_t kNextHeaderOffsetAt = 12;
constexpr int32_t kNextHeaderSizeAt = 20;
constexpr int32_t kHeaderBytesUsed = kNextHeaderSizeAt + 8;

}  // namespace

// The archive ends with its next header, which is never read.
void Carve7z(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Unbuffered);
  if (!candidate.Started()) return;
  const uint8_t* header = candidate.Data();
  if (candidate.loaded() < kHeaderBytesUsed || std::memcmp(header, kSignature.data(), kSignature.size()) != 0) {
    return;
  }
  // A 64-bit sum that wraps for damaged fields; a total that is negative as a
  // signed number keeps only the first sector.
  const uint64_t total =
      kSignatureHeaderBytes + ReadLe64(header + kNextHeaderOffsetAt) + ReadLe64(header + kNextHeaderSizeAt);
  ClaimByCount(candidate, static_cast<int64_t>(total));
  candidate.Succeed();
}

}  // namespace quenrift
