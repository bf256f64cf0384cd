#include "carvers/rar.h"

#include <array>

#include "carvers/record_step.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr std::array<uint8_t, 7> kMarker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t kFirstBlockType = 0x73;
constexpr uint8_t kEndOfArchive = 0x7B;
constexpr uint16_t kHasAdditionalSize = 0x8000;
// Block header: CRC (2), type (1), flags (2), header size (2), then the
// additional size (4) when the flag says so.
constexpr int64_t kBlockHeaderBytes = 7;
constexpr int64_t kWithAdditionalSize = 11;

}  // namespace

Signature MatchRar(const uint8_t* sector) {
  if (HasBytes(sector, 0, kMarker)) return kTypeRar;
  return std::nullopt;
}

// Kept only when the walk passes the end-of-archive block.
void CarveRar(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Loading);
  if (!candidate.Started()) return;
  if (!candidate.EnsureLoaded(kMarker.size()) || !HasBytes(candidate.Data(), 0, kMarker)) {
    return;
  }

  int64_t pos = kMarker.size();
  for (;;) {
    if (!candidate.EnsureLoaded(pos + kBlockHeaderBytes)) return;
    if (candidate.KnownToFail(SearchKind::RarBlocks, 0, pos)) return;
    const uint8_t blockType = candidate.Data()[pos + 2];
    const uint16_t flags = ReadLe16(candidate.Data() + pos + 3);
    uint32_t length = ReadLe16(candidate.Data() + pos + 5);
    if ((flags & kHasAdditionalSize) != 0) {
      if (!candidate.EnsureLoaded(pos + kWithAdditionalSize)) return;
      // Only the low 32 bits of a packed size; the sum wraps in 32 bits.
      length += ReadLe32(candidate.Data() + pos + kBlockHeaderBytes);
    }
    if (blockType < kFirstBlockType || blockType > kEndOfArchive) return;
    // The length is signed 32-bit: zero would stall the walk, a negative one turn it back.
    const int32_t signedLength = static_cast<int32_t>(length);
    if (signedLength <= 0) return;
    if (!StepOverRecord(candidate, pos, signedLength)) return;
    if (blockType == kEndOfArchive) {
      candidate.Succeed();
      return;
    }
  }
}

}  // namespace quenrift
