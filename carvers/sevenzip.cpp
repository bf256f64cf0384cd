#include "carvers/sevenzip.h"

#include <array>

#include <zlib.h>

#include "carvers/claim_by_count.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr std::array<uint8_t, 6> kSignature = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr uint8_t kOldestMinorVersion = 2;
constexpr uint8_t kNewestMinorVersion = 4;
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

// The major version, byte 6, is 0 in every version written.
Signature Match7z(const uint8_t* sector) {
  if (HasBytes(sector, 0, kSignature) && sector[6] == 0 && sector[7] >= kOldestMinorVersion &&
      sector[7] <= kNewestMinorVersion) {
    return kType7z;
  }
  return std::nullopt;
}

// The archive ends with its next header, which is never read.
void Carve7z(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Unbuffered);
  if (!candidate.Started()) return;
  const uint8_t* header = candidate.Data();
  if (candidate.loaded() < static_cast<int32_t>(kSignatureHeaderBytes) || !Match7z(header) ||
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
