/*
 * Maps unreadable sectors to byte ranges of a file by intersecting them with each run while adding
 * up the runs' lengths, and words the reason for the damage.
 */
#include "engine/unreadable_bytes.h"

#include <algorithm>

#include "source/read_faults.h"

namespace quenrift {

std::vector<ByteRange> UnreadableBytes(const std::vector<SectorRun>& unreadable, const std::vector<SectorRun>& runs,
                                       int64_t bytesPerSector, int64_t fileBytes) {
  std::vector<ByteRange> ranges;
  int64_t runStart = 0;  // the file offset of the run's first sector
  for (const SectorRun& run : runs) {
    for (const SectorRun& bad : unreadable) {
      const SectorNumber first = std::max(bad.first, run.first);
      const SectorNumber last = std::min(bad.last, run.last);
      const int64_t begin = runStart + (first - run.first) * bytesPerSector;
      // Without the second test, a stretch wholly past the file's end would give a range ending
      // before it begins.
      if (first > last || begin >= fileBytes) continue;
      // With 512-byte sectors, bad sector 102 in a first run 100-103 gives bytes 1024-1535, or
      // 1024-1199 in a 1200-byte file.
      const int64_t end = std::min(runStart + (last - run.first + 1) * bytesPerSector, fileBytes) - 1;
      if (!ranges.empty() && ranges.back().last + 1 == begin) {
        ranges.back().last = end;
      } else {
        ranges.push_back({begin, end});
      }
    }
    runStart += (run.last - run.first + 1) * bytesPerSector;
  }
  return ranges;
}

std::string UnreadableReason(const std::vector<SectorRun>& unreadable) {
  return "unreadable sectors read as zeros: " + StretchesText(unreadable);
}

}  // namespace quenrift
