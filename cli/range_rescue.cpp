/*
 * Adds up what the ranges of one run gave, so that a run of one range and a run over a disk's
 * parts can be reported alike. The functions leave the ranges unchanged and take their figures
 * from the range itself or from its observer, which must be set. RescueRange creates the observer
 * before it can return, even for a range that never started.
 */
#include "cli/range_rescue.h"

#include <algorithm>

namespace quenrift {

uint32_t RescuedIn(const std::vector<RangeRescue>& ranges) {
  uint32_t rescued = 0;
  // A range that never started adds 0; one that ended with a fault adds the PDFs written before
  // it.
  for (const RangeRescue& range : ranges) rescued += range.rescued;
  return rescued;
}

bool Interrupted(const std::vector<RangeRescue>& ranges) {
  return std::any_of(ranges.begin(), ranges.end(), [](const RangeRescue& range) { return range.observer->interrupted(); });
}

PdfStateCounts StateCountsOf(const std::vector<RangeRescue>& ranges) {
  PdfStateCounts total;
  for (const RangeRescue& range : ranges) {
    const PdfStateCounts& counts = range.observer->stateCounts();
    total.intact += counts.intact;
    total.rebuilt += counts.rebuilt;
    total.damaged += counts.damaged;
    total.unchecked += counts.unchecked;
    total.salvaged += counts.salvaged;
  }
  return total;
}

ReadFaults ReadFaultsOf(const std::vector<RangeRescue>& ranges) {
  ReadFaults faults;
  for (const RangeRescue& range : ranges) faults.AddAll(range.observer->readFaults());
  return faults;
}

std::vector<UnwrittenPdf> FailedWritesOf(const std::vector<RangeRescue>& ranges) {
  std::vector<UnwrittenPdf> failed;
  for (const RangeRescue& range : ranges) {
    failed.insert(failed.end(), range.observer->failedWrites().begin(), range.observer->failedWrites().end());
  }
  return failed;
}

std::map<TypeCode, int64_t> HitsPerCode(const std::vector<RangeRescue>& ranges) {
  std::map<TypeCode, int64_t> hitsPerCode;
  for (const RangeRescue& range : ranges) {
    // A code seen for the first time starts at 0, so codes without hits have no entry in the map.
    for (const HitRecord& hit : range.hits) ++hitsPerCode[hit.typeCode];
  }
  return hitsPerCode;
}

std::vector<RangeFile> ReportedFiles(const std::vector<RangeRescue>& ranges) {
  std::vector<RangeFile> files;
  for (const RangeRescue& range : ranges) {
    // Each file is moved out of the temporary list, but its range is only pointed to: ranges must
    // outlive the result and must not be resized while it is in use.
    for (ReportedPdf& file : ReportedPdfs(range.record, *range.observer)) files.push_back({&range, std::move(file)});
  }
  // The ranges lie in medium order and each one's files are sorted: this only keeps that order.
  std::stable_sort(files.begin(), files.end(),
                   [](const RangeFile& a, const RangeFile& b) { return a.file.pdf.sector < b.file.pdf.sector; });
  return files;
}

}  // namespace quenrift
