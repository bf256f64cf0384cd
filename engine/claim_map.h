#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "source/sector_run.h"
#include "source/volume_geometry.h"

namespace quenrift {

// One bit per sector: set when the sector belongs to a file a carver followed,
// to a FAT directory cluster, to a file the file system still lists, or to the
// attempt in progress. The map covers only the sectors a run can reach (the
// scanned range and as far as a carve may run past its end), so its memory
// follows the range, not the source.
// A sector outside it reads as unclaimed, and claiming it changes nothing.
class ClaimMap {
 public:
  // Covers sectors firstSector..lastSector.
  ClaimMap(SectorNumber firstSector, SectorNumber lastSector)
      : firstSector_(firstSector),
        lastSector_(lastSector),
        words_(lastSector < firstSector ? 0 : static_cast<size_t>((lastSector - firstSector + 1 + 31) / 32)) {}
  // Covers sectors 0..lastSector.
  explicit ClaimMap(SectorNumber lastSector) : ClaimMap(0, lastSector) {}

  void SetClaim(SectorNumber sector) {
    if (Covers(sector)) words_[Word(sector)] |= Bit(sector);
  }
  void ClearClaim(SectorNumber sector) {
    if (Covers(sector)) words_[Word(sector)] &= ~Bit(sector);
  }
  // Claims first..last where the map covers them; returns the sectors it covers
  // of them, or nothing when it covers none.
  std::optional<SectorRun> ClaimRange(SectorNumber first, SectorNumber last) {
    first = std::max(first, firstSector_);
    last = std::min(last, lastSector_);
    if (first > last) return std::nullopt;
    for (SectorNumber sector = first; sector <= last; ++sector) SetClaim(sector);
    return SectorRun{first, last};
  }
  bool IsClaimed(SectorNumber sector) const { return Covers(sector) && (words_[Word(sector)] & Bit(sector)) != 0; }

  const std::vector<uint32_t>& Words() const { return words_; }
  bool operator==(const ClaimMap&) const = default;

 private:
  bool Covers(SectorNumber sector) const { return sector >= firstSector_ && sector <= lastSector_; }
  size_t Word(SectorNumber sector) const { return static_cast<size_t>((sector - firstSector_) / 32); }
  uint32_t Bit(SectorNumber sector) const { return uint32_t{1} << ((sector - firstSector_) % 32); }

  SectorNumber firstSector_;
  SectorNumber lastSector_;
  std::vector<uint32_t> words_;
};

}  // namespace quenrift
