/*
 * Matches written files to deleted entries by first sector alone; a file whose first sector no
 * entry shares is left out of the result.
 */
#include "source/original_names.h"

#include <algorithm>

namespace quenrift {

const DeletedName* DeletedNameAt(const std::vector<DeletedName>& deleted, SectorNumber firstSector) {
  // The binary search needs the ascending order. Where several entries share a sector, the first
  // of them is returned.
  const auto found = std::lower_bound(deleted.begin(), deleted.end(), firstSector,
                                      [](const DeletedName& name, SectorNumber s) { return name.firstSector < s; });
  return found != deleted.end() && found->firstSector == firstSector ? &*found : nullptr;
}

std::vector<RenamedFile> OriginalNamesOf(const std::vector<DeletedName>& deleted,
                                         const std::vector<WrittenStart>& written) {
  std::vector<RenamedFile> renamed;
  for (const WrittenStart& file : written) {
    if (const DeletedName* entry = DeletedNameAt(deleted, file.firstSector)) renamed.push_back({file.name, entry->name});
  }
  return renamed;
}

}  // namespace quenrift
