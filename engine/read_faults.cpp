/*
 * Gathers unreadable sectors into merged ranges, counting a sector once however often it is added,
 * and words the total and the first ranges as one line of text.
 */
#include "engine/read_faults.h"

#include <iterator>

#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {

void ReadFaults::Add(SectorNumber sector) {
  auto next = ranges_.upper_bound(sector);
  if (next != ranges_.begin()) {
    const auto previous = std::prev(next);
    if (previous->second >= sector) return;  // counted already
    if (previous->second + 1 == sector) {
      previous->second = sector;
      // The sector may close a gap of one: with 5..7 and 9..12 stored, adding 8 leaves the single
      // range 5..12.
      if (next != ranges_.end() && next->first == sector + 1) {
        previous->second = next->second;
        ranges_.erase(next);
      }
      ++count_;
      return;
    }
  }
  if (next != ranges_.end() && next->first == sector + 1) {
    const SectorNumber last = next->second;
    // A map key cannot change in place, so the range that now begins one sector earlier is stored
    // anew.
    ranges_.erase(next);
    ranges_.emplace(sector, last);
  } else {
    ranges_.emplace(sector, sector);
  }
  ++count_;
}

std::vector<SectorRun> ReadFaults::FirstRanges() const {
  std::vector<SectorRun> first;
  for (auto range = ranges_.begin(); range != ranges_.end() && first.size() < kReportedRanges; ++range) {
    first.push_back({range->first, range->second});
  }
  return first;
}

std::string UnreadableSectorsLine(const ReadFaults& faults) {
  if (faults.count() == 0) return "";
  std::string where;
  for (const SectorRun& range : faults.FirstRanges()) {
    where += (where.empty() ? "" : ", ") + std::to_string(range.first);
    if (range.last != range.first) where += "-" + std::to_string(range.last);
  }
  // FirstRanges stops at kReportedRanges, so the dots tell that more ranges follow.
  if (faults.rangeCount() > ReadFaults::kReportedRanges) where += ", ...";
  return Text(kTextUnreadableSectors) + std::to_string(faults.count()) + " (" + where + ")";
}

}  // namespace quenrift
