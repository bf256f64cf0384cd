#pragma once

#include <algorithm>
#include <cstdint>

#include "source/volume_geometry.h"

namespace quenrift {

// How many free sectors the source has left, at most: learnt when an attempt
// ran into the end of the source, having taken every free sector from its hit
// on. Claims made since only lower the count, so it stays a bound, and an
// attempt that needs more sectors than that would run into the end as well:
// it fails at once instead of claiming them one by one first.
class FreeTailBound {
 public:
  void Learn(SectorNumber from, int64_t freeSectors) {
    from_ = from;
    freeSectors_ = freeSectors;
    known_ = true;
  }
  // Whether the free sectors from sector next on may number at least needed.
  bool MayHold(SectorNumber next, int64_t needed) const {
    return !known_ || needed <= std::max<int64_t>(0, from_ - next) + freeSectors_;
  }

 private:
  bool known_ = false;
  SectorNumber from_ = 0;
  int64_t freeSectors_ = 0;
};

}  // namespace quenrift
