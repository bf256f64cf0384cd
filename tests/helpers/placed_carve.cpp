/*
 * Lays a file on a test medium, runs one carver at its first sector and collects what it claimed
 * and reported. The skipped sectors are claimed before the first snapshot, so a comparison of
 * before and after shows only the carver's own changes.
 */
#include "helpers/placed_carve.h"

#include <set>

namespace quenrift {

CarveOutcome CarvePlaced(Carver carver, const std::vector<uint8_t>& file, const Placement& placement) {
  TestMedium medium(placement.sectors, placement.sectorsPerCluster, placement.bytesPerSector);
  medium.PlaceAround(placement.first, file, placement.skip);
  for (const SectorNumber sector : placement.skip) medium.claims().SetClaim(sector);
  if (placement.unreadable) {
    // The range includes its last byte: sector 5 of 512 bytes is 2560 to 3071.
    const int64_t at = *placement.unreadable * placement.bytesPerSector;
    medium.volume().FailBytes(at, at + placement.bytesPerSector - 1);
  }
  // Both maps are copied before the run; the second is only a starting value, replaced once the
  // carver returns.
  CarveOutcome outcome{medium.claims(), medium.claims(), {}, {}};
  carver(medium.run(), placement.first * placement.bytesPerSector);
  outcome.after = medium.claims();
  outcome.claimed = ClaimedSectors(medium);
  outcome.progress = medium.observer().carverProgress;
  return outcome;
}

std::vector<SectorNumber> ClaimedSectors(TestMedium& medium) {
  std::vector<SectorNumber> claimed;
  for (SectorNumber sector = 0; sector <= medium.source().activeGeometry.lastSector; ++sector) {
    if (medium.claims().IsClaimed(sector)) claimed.push_back(sector);
  }
  return claimed;
}

std::vector<SectorNumber> Union(const std::vector<SectorNumber>& a, const std::vector<SectorNumber>& b) {
  std::set<SectorNumber> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  return {all.begin(), all.end()};
}

std::vector<SectorNumber> WithClusterTail(std::vector<SectorNumber> sectors, uint32_t sectorsPerCluster) {
  if (sectors.empty()) return sectors;
  // With 4 sectors a cluster, a last sector of 9 adds 10 and 11, while a last sector of 11 adds
  // nothing.
  for (SectorNumber next = sectors.back() + 1; next % sectorsPerCluster != 0; ++next) sectors.push_back(next);
  return sectors;
}

}  // namespace quenrift
