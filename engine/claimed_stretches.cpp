/*
 * Keeps claimed sectors as merged ranges, keyed by first sector, so a single map lookup finds
 * where a stretch ends.
 */
#include "engine/claimed_stretches.h"

#include <algorithm>
#include <iterator>

namespace quenrift {

void ClaimedStretches::Add(SectorNumber first, SectorNumber last) {
  if (first > last) return;
  // Swallow every stretch that overlaps or touches first..last.
  auto at = lastByFirst_.upper_bound(first);
  // Only the nearest earlier stretch can reach first: with 10..19 stored, adding 20..25 steps back
  // to it and leaves 10..25.
  if (at != lastByFirst_.begin() && std::prev(at)->second + 1 >= first) --at;
  while (at != lastByFirst_.end() && at->first <= last + 1) {
    first = std::min(first, at->first);
    last = std::max(last, at->second);
    at = lastByFirst_.erase(at);
  }
  lastByFirst_.emplace(first, last);
}

SectorNumber ClaimedStretches::After(SectorNumber sector) const {
  auto at = lastByFirst_.upper_bound(sector);
  if (at == lastByFirst_.begin()) return sector;
  --at;
  return at->second >= sector ? at->second + 1 : sector;
}

}  // namespace quenrift
