/*
 * Keeps unreadable sectors as a sorted map of stretches that neither overlap nor touch, beside a
 * running count of their sectors. Add and OfStretches both keep to that form, and the lookups rely
 * on it: upper_bound and one step back reach the only stretch that can cover a given sector. The
 * text functions turn the stretches into the line for the report.
 */
#include "source/read_faults.h"

#include <algorithm>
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
      // The sector may close a gap of one: with 3-5 and 7-9 held, adding 6 leaves the single
      // stretch 3-9, and the count still grows by one.
      if (next != ranges_.end() && next->first == sector + 1) {
        previous->second = next->second;
        ranges_.erase(next);
      }
      ++count_;
      return;
    }
  }
  // A map key cannot be changed in place, so a stretch that grows downwards is erased and entered
  // again: 7-9 becomes 6-9.
  if (next != ranges_.end() && next->first == sector + 1) {
    const SectorNumber last = next->second;
    ranges_.erase(next);
    ranges_.emplace(sector, last);
  } else {
    ranges_.emplace(sector, sector);
  }
  ++count_;
}

void ReadFaults::AddAll(const ReadFaults& other) {
  for (const auto& [first, last] : other.ranges_) {
    // Going through Add joins neighbouring stretches and counts a sector held by both sides once.
    for (SectorNumber sector = first; sector <= last; ++sector) Add(sector);
  }
  if (!endedAt) endedAt = other.endedAt;
}

bool ReadFaults::Holds(SectorNumber sector) const {
  const auto next = ranges_.upper_bound(sector);
  return next != ranges_.begin() && std::prev(next)->second >= sector;
}

std::vector<SectorRun> ReadFaults::Within(const std::vector<SectorRun>& runs) const {
  std::vector<SectorRun> inside;
  for (const SectorRun& run : runs) {
    // The stretch that may begin before the run, then those that begin in it.
    auto range = ranges_.upper_bound(run.first);
    if (range != ranges_.begin()) --range;
    for (; range != ranges_.end() && range->first <= run.last; ++range) {
      const SectorNumber first = std::max(range->first, run.first);
      const SectorNumber last = std::min(range->second, run.last);
      // Drops the stretch stepped back to when it ends before the run: 3-5 against the run 8-9
      // gives first 8 and last 5.
      if (first <= last) inside.push_back({first, last});
    }
  }
  return inside;
}

std::vector<SectorRun> ReadFaults::FirstRanges(size_t most) const {
  std::vector<SectorRun> first;
  for (auto range = ranges_.begin(); range != ranges_.end() && first.size() < most; ++range) {
    first.push_back({range->first, range->second});
  }
  return first;
}

std::optional<ReadFaults> ReadFaults::OfStretches(const std::vector<SectorRun>& stretches) {
  ReadFaults faults;
  for (const SectorRun& stretch : stretches) {
    // Touching stretches would have been one.
    const bool apart = faults.ranges_.empty() || faults.ranges_.rbegin()->second + 1 < stretch.first;
    // 3-5 followed by 7-9 is accepted, 3-5 followed by 6-9 is refused.
    if (stretch.first < 0 || stretch.last < stretch.first || !apart) return std::nullopt;
    faults.ranges_.emplace_hint(faults.ranges_.end(), stretch.first, stretch.last);
    faults.count_ += stretch.last - stretch.first + 1;
  }
  return faults;
}

std::string StretchesText(const std::vector<SectorRun>& stretches) {
  std::string text;
  for (const SectorRun& stretch : stretches) {
    text += (text.empty() ? "" : ", ") + std::to_string(stretch.first);
    if (stretch.last != stretch.first) text += "-" + std::to_string(stretch.last);
  }
  return text;
}

std::string UnreadableSectorsLine(const ReadFaults& faults) {
  if (faults.count() == 0) return "";
  std::string where = StretchesText(faults.FirstRanges());
  // FirstRanges stops at kReportedRanges, so a ninth stretch shows only as the dots, while the
  // count still covers its sectors.
  if (faults.rangeCount() > ReadFaults::kReportedRanges) where += ", ...";
  return Text(kTextUnreadableSectors) + std::to_string(faults.count()) + " (" + where + ")";
}

}  // namespace quenrift
