#include "source/file_system_map.h"

namespace quenrift {

const char* RefusalText(FileSystemRefusal refusal) {
  switch (refusal) {
    case FileSystemRefusal::NotFound: return "no file system of the kind the boot sector names";
    case FileSystemRefusal::OtherGeometry: return "its sector or cluster size differs from the boot sector's";
    case FileSystemRefusal::OutsideMedium: return "it places files past the end of the medium";
    case FileSystemRefusal::CrossLinked: return "two of its files share sectors";
    case FileSystemRefusal::UnreachedClusters: return "many clusters it marks in use belong to no file";
    case FileSystemRefusal::TooMuchWork: return "it holds more than the reading may walk";
    case FileSystemRefusal::Stopped: return "the run was stopped while it was read";
    case FileSystemRefusal::NotInThisBuild: return "reading the file system is not available in this build";
  }
  return "";
}

}  // namespace quenrift
