#include "carvers/bmp.h"

#include "carvers/claim_by_count.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "engine/size_limit.h"
#include "engine/type_codes.h"
#include "support/endian.h"

namespace quenrift {
namespace {

// A bitmap file header (14 bytes) and the smallest info header (40 bytes)
// with a 4-byte pixel row.
constexpr int32_t kSmallestBitmap = 58;

}  // namespace

Signature MatchBmp(const uint8_t* sector) {
  if (!HasText(sector, 0, "BM")) return std::nullopt;
  return ReadLe32(sector + 6) == 0 ? kTypeBmp : kTypeNone;
}

void CarveBmp(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Unbuffered);
  if (!candidate.Started()) return;
  const uint8_t* header = candidate.Data();
  if (MatchBmp(header) != kTypeBmp) return;

  // A length outside the plausible range still keeps the hit sector: the
  // header matched, so the sector belongs to a bitmap either way.
  const int32_t fileLength = static_cast<int32_t>(ReadLe32(header + 2));
  if (fileLength >= kSmallestBitmap && fileLength <= kLargestCarvedFile) ClaimByCount(candidate, fileLength);
  candidate.Succeed();
}

}  // namespace quenrift
