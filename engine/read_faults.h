#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_observer.h"

namespace quenrift {

// The sectors of the source a run could not read (bad sectors, a medium that
// shrank or went away), each counted once however often it was tried, kept
// as stretches so that the report can say where they lie.
class ReadFaults {
 public:
  // How many stretches the report lists.
  static constexpr size_t kReportedRanges = 8;

  void Add(SectorNumber sector);

  int64_t count() const { return count_; }
  size_t rangeCount() const { return ranges_.size(); }
  // The first kReportedRanges stretches, in sector order.
  std::vector<SectorRun> FirstRanges() const;

  // Where the medium ended when it turned out shorter than at the open.
  std::optional<SectorNumber> endedAt;

 private:
  std::map<SectorNumber, SectorNumber> ranges_;  // first sector -> last sector of each stretch
  int64_t count_ = 0;
};

// "Unreadable sectors: N (first-last, ...)" in the chosen language, for the
// end of a run; empty when every sector could be read.
std::string UnreadableSectorsLine(const ReadFaults& faults);

}  // namespace quenrift
