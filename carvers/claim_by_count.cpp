/*
 * Covers a file's length in whole sectors, starting from the hit sector.
 */
#include "carvers/claim_by_count.h"

namespace quenrift {

void ClaimByCount(CarveCandidate& candidate, int64_t fileBytes) {
  const int64_t bytesPerSector = candidate.bytesPerSector();
  int64_t covered = bytesPerSector;
  // With 512-byte sectors, 1300 bytes take two more sectors.
  while (covered < fileBytes) {
    if (candidate.TakeNextSector(false) != CarveCandidate::Take::Taken) return;
    covered += bytesPerSector;
    candidate.ReportCarveProgress(covered);
  }
}

}  // namespace quenrift
