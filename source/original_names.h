#pragma once

#include <string>
#include <vector>

#include "source/file_system_map.h"

namespace quenrift {

// The deleted entry whose data began at firstSector, or null.
// deleted is ascending by first sector, as a FileSystemMap holds it.
const DeletedName* DeletedNameAt(const std::vector<DeletedName>& deleted, SectorNumber firstSector);

// A written file with the name its deleted entry still gives it.
struct RenamedFile {
  std::string written;   // the name the run wrote it under
  std::string original;  // with its folders, as "/papers/report.pdf"
};

// Of the written files, given by name and first sector, those a deleted entry
// names, in the order given.
struct WrittenStart {
  std::string name;
  SectorNumber firstSector = 0;
};
std::vector<RenamedFile> OriginalNamesOf(const std::vector<DeletedName>& deleted,
                                         const std::vector<WrittenStart>& written);

}  // namespace quenrift
