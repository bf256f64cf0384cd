#include "carvers/riff.h"

#include "carvers/claim_by_count.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "engine/type_codes.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr char kRiff[] = "RIFF";
constexpr int32_t kHeaderBytes = 8;  // "RIFF" and the size of what follows

}  // namespace

Signature MatchRiff(const uint8_t* sector) {
  if (!HasText(sector, 0, kRiff)) return std::nullopt;
  if (HasText(sector, 8, "AVI ")) return kTypeRiffAvi;
  if (HasText(sector, 8, "CDXA")) return kTypeRiffCdxa;
  if (HasText(sector, 8, "WAVE")) return kTypeRiffWave;
  if (HasText(sector, 8, "ACON")) return kTypeRiffAcon;
  return kTypeNone;
}

// The form type (AVI, WAVE, ACON, CDXA) does not matter: every RIFF file is
// as long as its header says.
void CarveRiff(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Unbuffered);
  if (!candidate.Started()) return;
  const uint8_t* header = candidate.Data();
  if (candidate.loaded() < kHeaderBytes || !HasText(header, 0, kRiff)) return;

  // The length is taken in 32 bits like the size field itself: a size of
  // 0xFFFFFFF8 or more wraps below 8, and then only the hit sector is kept.
  const uint32_t fileBytes = ReadLe32(header + 4) + 8u;
  ClaimByCount(candidate, fileBytes);
  candidate.Succeed();
}

}  // namespace quenrift
