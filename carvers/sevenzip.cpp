#include "carvers/sevenzip.h"

#include <zlib.h>

#include "carvers/claim_by_count.h"
#include "engine/carve_candidate.h"
#include "engine/classifier.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr uint64_t kSignatureHeaderBytes = 32;
constexpr int32_t kStartHeaderCrcAt = 8;
constexpr int32_t kNextHeaderOffsetAt = 12;
constexpr int32_t kNextHeaderSizeAt = 20;
// The start header's CRC covers the next header's offset, size and CRC.
constexpr int32_t kStartHeaderBytes = 20;

// The fields that give the archive's length are only believed when their CRC
// holds: a stale or damaged header would otherwise claim sectors by the million.
bool StartHeaderChecksOut(const uint8_t* header) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), header + kNextHeaderOffsetAt, kStartHeaderBytes);
  return crc == ReadLe32(header + kStartHeaderCrcAt);
}

}  // namespace

// The archive ends with its next header, which is never read.
void Carve7z(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Unbuffered);
  if (!candidate.Started()) return;
  const uint8_t* header = candidate.Data();
  if (candidate.loaded() < static_cast<int32_t>(kSignatureHeaderBytes) || !Is7zSignatureHeader(header) ||
      !StartHeaderChecksOut(header)) {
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
