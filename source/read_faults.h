#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "source/sector_run.h"

namespace quenrift {

// The sectors of the source a run could not read (bad sectors, a medium that
// shrank or went away), each counted once however often it was tried, kept
// as stretches so that the report can say where they lie.
class ReadFaults {
 public:
  // How many stretches the report lists.
  static constexpr size_t kReportedRanges = 8;

  void Add(SectorNumber sector);
  // Takes in the faults another run met on other sectors of the same source.
  void AddAll(const ReadFaults& other);
  bool Holds(SectorNumber sector) const;
  // The unreadable stretches inside runs, in the order of runs: where a file
  // assembled from them holds zeros instead of its bytes.
  std::vector<SectorRun> Within(const std::vector<SectorRun>& runs) const;

  int64_t count() const { return count_; }
  size_t rangeCount() const { return ranges_.size(); }
  // The first most stretches, in sector order.
  std::vector<SectorRun> FirstRanges(size_t most = kReportedRanges) const;

  // The faults whose stretches FirstRanges gave, to go on counting from; nothing
  // when stretches are not in sector order, apart and each first to last.
  static std::optional<ReadFaults> OfStretches(const std::vector<SectorRun>& stretches);

  // Where the medium ended when it turned out shorter than at the open.
  std::optional<SectorNumber> endedAt;

 private:
  std::map<SectorNumber, SectorNumber> ranges_;  // first sector -> last sector of each stretch
  int64_t count_ = 0;
};

// "3-5, 9": stretches of sectors as a user reads them.
std::string StretchesText(const std::vector<SectorRun>& stretches);

// "Unreadable sectors: N (first-last, ...)" in the chosen language, for the
// end of a run; empty when every sector could be read.
std::string UnreadableSectorsLine(const ReadFaults& faults);

}  // namespace quenrift
