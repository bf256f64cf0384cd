/*
 * Puts into words why a file system gave no map, once for the bare refusal and once for a whole
 * reading, which adds the signal to the same text.
 */
#include "source/file_system_map.h"

#include <string>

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
    case FileSystemRefusal::TooMuchMemory: return "its metadata needed more than 512 MiB of memory";
    case FileSystemRefusal::TooMuchProcessorTime: return "its metadata needed more work than its size allows";
    case FileSystemRefusal::ReadingFailed: return "the file-system reading failed";
  }
  // Reached only by a value that is no enumerator. The switch has no default, so compilers that
  // warn about unhandled enumerators can point out a new one.
  return "";
}
// Stops the build when the limit changes and the "512 MiB" in the text does not.
static_assert(kMostReadingMemory == int64_t{512} << 20, "the text above names the limit");

// Meant for a reading without a map, since one with a map may still hold the default NotFound. A
// failed reading with signal 9 gives "the file-system reading failed (signal 9)"; with signal 0
// the text stays bare.
std::string RefusalText(const FileSystemReading& reading) {
  std::string text = RefusalText(reading.refusal);
  if (reading.refusal == FileSystemRefusal::ReadingFailed && reading.failedSignal != 0) {
    text += " (signal " + std::to_string(reading.failedSignal) + ")";
  }
  return text;
}

}  // namespace quenrift
