#include "carvers/cab.h"

#include "carvers/claim_by_count.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr char kMagic[] = "MSCF";
constexpr int32_t kCabinetSizeAt = 8;
constexpr int32_t kReservedAt = 12;
constexpr int32_t kHeaderBytesUsed = kReservedAt + 4;

}  // namespace

Signature MatchCab(const uint8_t* sector) {
  if (HasText(sector, 0, kMagic)) return kTypeCab;
  return std::nullopt;
}

void CarveCab(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Unbuffered);
  if (!candidate.Started()) return;
  const uint8_t* header = candidate.Data();
  if (candidate.loaded() < kHeaderBytesUsed || !HasText(header, 0, kMagic)) return;
  // The size is read as 64 bits: the cabinet size and, as its high half, the
  // reserved field after it, which is 0 in a well-formed cabinet. A total with
  // the top bit set is negative and claims nothing beyond the first sector.
  const uint64_t total = (static_cast<uint64_t>(ReadLe32(header + kReservedAt)) << 32) |
                         ReadLe32(header + kCabinetSizeAt);
  ClaimByCount(candidate, static_cast<int64_t>(total));
  candidate.Succeed();
}

}  // namespace quenrift
