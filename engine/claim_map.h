#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "source/volume_geometry.h"

namespace quenrift {

// One bit per sector of the source: set when the sector belongs to a file a
// carver followed, to a FAT directory cluster, or to the attempt in progress.
// Allocated in one piece for the whole source.
class ClaimMap {
 public:
  explicit ClaimMap(SectorNumber lastSector)
      : words_(static_cast<size_t>((lastSector + 1 + 31) / 32)) {}

  void SetClaim(SectorNumber sector) { words_[Word(sector)] |= Bit(sector); }
  void ClearClaim(SectorNumber sector) { words_[Word(sector)] &= ~Bit(sector); }
  bool IsClaimed(SectorNumber sector) const { return (words_[Word(sector)] & Bit(sector)) != 0; }

  const std::vector<uint32_t>& Words() const { return words_; }
  bool operator==(const ClaimMap&) const = default;

 private:
  static size_t Word(SectorNumber sector) { return static_cast<size_t>(sector / 32); }
  static uint32_t Bit(SectorNumber sector) { return uint32_t{1} << (sector % 32); }

  std::vector<uint32_t> words_;
};

}  // namespace quenrift
