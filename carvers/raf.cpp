#include "carvers/raf.h"

#include <algorithm>

#include "carvers/claim_by_count.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "engine/size_limit.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr char kMagic[] = "FUJIFILMCCD-RAW ";
// Big-endian header fields.
constexpr int32_t kPreviewOffsetAt = 84;
constexpr int32_t kAddedToRawDataOffsetAt = 68;
constexpr int32_t kRawDataOffsetAt = 100;
constexpr int32_t kSecondEndAt = 128;  // read only with the preview right after a 148-byte header
constexpr uint32_t kShortHeaderPreviewOffset = 148;
constexpr int32_t kHeaderBytesUsed = kSecondEndAt + 4;

// Where the file ends: the raw data's offset plus the field at 68 (the one at
// 104 is not used), or later when the header says so. 64-bit sums of 32-bit
// fields cannot wrap.
int64_t FileEnd(const uint8_t* header) {
  int64_t end =
      static_cast<int64_t>(ReadBe32(header + kRawDataOffsetAt)) + ReadBe32(header + kAddedToRawDataOffsetAt);
  const uint32_t previewOffset = ReadBe32(header + kPreviewOffsetAt);
  if (previewOffset == kShortHeaderPreviewOffset) {
    end = std::max(end, static_cast<int64_t>(ReadBe32(header + kSecondEndAt)) + previewOffset);
  }
  return end;
}

}  // namespace

Signature MatchRaf(const uint8_t* sector) {
  if (HasText(sector, 0, kMagic)) return kTypeRaf;
  return std::nullopt;
}

void CarveRaf(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Unbuffered);
  if (!candidate.Started()) return;
  const uint8_t* header = candidate.Data();
  if (candidate.loaded() < kHeaderBytesUsed || !HasText(header, 0, kMagic)) return;
  const int64_t fileEnd = FileEnd(header);
  if (fileEnd > kLargestCarvedFile) return;
  ClaimByCount(candidate, fileEnd);
  candidate.Succeed();
}

}  // namespace quenrift
