#pragma once

#include <string>

#include "source/sector_run.h"
#include "source/volume_geometry.h"

namespace quenrift {

// Why a range of sectors is not one a run can scan.
enum class ScanRangeFault {
  None,
  NotANumber,      // a field is not a decimal number of at most 64 bits, signs and spaces included
  Negative,        // the first sector is below 0
  StartAfterEnd,   // the first sector lies after the last
  PastLastSector,  // the last sector lies past the medium's last sector
};

// Whether first to last (both included) lies on a medium whose last sector
// is lastSector, with first not after last.
ScanRangeFault CheckScanRange(const SectorRun& range, SectorNumber lastSector);

// The scan range as typed into its two fields: the sectors, or why they are
// none that can be scanned (the sectors then mean nothing).
struct ScanRangeReading {
  SectorRun sectors;
  ScanRangeFault fault = ScanRangeFault::None;
};

ScanRangeReading ReadScanRange(const std::string& firstText, const std::string& lastText, SectorNumber lastSector);

}  // namespace quenrift
