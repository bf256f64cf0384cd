#include "carvers/record_step.h"

#include <algorithm>
#include <optional>

namespace quenrift {

std::optional<int64_t> ClaimRecordAhead(CarveCandidate& candidate, int64_t pos, int64_t length) {
  // ClaimAhead keeps a sector's worth of the stretch for the buffer, as if at
  // most that much of it were held. A header that crossed into the next sector
  // leaves more held; keep that excess out of the claimed sectors too, or they
  // would stand for bytes the buffer holds and the walk would lose its place.
  const int64_t heldBeyondOneSector = std::max<int64_t>(0, candidate.loaded() - pos - candidate.bytesPerSector());
  const std::optional<int64_t> rest = candidate.ClaimAhead(length - heldBeyondOneSector);
  if (!rest) return std::nullopt;
  return *rest + heldBeyondOneSector;
}

bool StepOverRecord(CarveCandidate& candidate, int64_t& pos, int64_t length) {
  // Compared as a difference: pos is within the bytes held, and pos + length
  // could overflow for a length read from a damaged header.
  if (length > candidate.loaded() - pos) {
    const std::optional<int64_t> rest = ClaimRecordAhead(candidate, pos, length);
    if (!rest) return false;
    length = *rest;
    if (!candidate.EnsureLoaded(pos + length)) return false;
  }
  pos += length;
  candidate.CompactBuffer(pos);
  return true;
}

}  // namespace quenrift
