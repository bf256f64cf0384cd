/*
 * Turns two typed sector numbers into a checked range: both texts are parsed first, and the range
 * is tested against the medium only when both are numbers.
 */
#include "source/scan_range.h"

#include <optional>

#include "source/sector_number_text.h"

namespace quenrift {

ScanRangeFault CheckScanRange(const SectorRun& range, SectorNumber lastSector) {
  if (range.first < 0) return ScanRangeFault::Negative;
  if (range.first > range.last) return ScanRangeFault::StartAfterEnd;
  // The tests above leave 0 <= first <= last, so comparing last alone keeps both ends on the
  // medium.
  if (range.last > lastSector) return ScanRangeFault::PastLastSector;
  return ScanRangeFault::None;
}

ScanRangeReading ReadScanRange(const std::string& firstText, const std::string& lastText, SectorNumber lastSector) {
  const std::optional<SectorNumber> first = ParseSectorNumber(firstText);
  const std::optional<SectorNumber> last = ParseSectorNumber(lastText);
  if (!first || !last) return {{}, ScanRangeFault::NotANumber};
  const SectorRun sectors{*first, *last};
  return {sectors, CheckScanRange(sectors, lastSector)};
}

}  // namespace quenrift
