#pragma once

#include <map>

#include "source/volume_geometry.h"

namespace quenrift {

// Stretches of sectors owned by files the carving pass has kept, or by FAT
// directory clusters. Such claims stay until the pass ends, so an attempt
// looking for its next free sector leaps over a whole stretch instead of
// testing its sectors one by one: without it, every hit before a long file
// would walk the file's sectors again.
class ClaimedStretches {
 public:
  // Sectors first..last are claimed for good.
  void Add(SectorNumber first, SectorNumber last);
  // The first sector after the stretch that holds sector, or sector itself
  // when no stretch holds it.
  SectorNumber After(SectorNumber sector) const;

 private:
  std::map<SectorNumber, SectorNumber> lastByFirst_;  // disjoint, never adjacent
};

}  // namespace quenrift
