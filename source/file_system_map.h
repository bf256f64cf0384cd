#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/volume.h"
#include "source/sector_run.h"
#include "source/volume_geometry.h"

namespace quenrift {

// A name the file system still lists for a deleted file, with the sector its
// data began at, its size and where the entry says its data lay. NTFS and ext
// keep a deleted file's whole run list; a FAT entry keeps its first cluster
// only, and the runs are the free clusters that follow it, as the library
// reads them. A small NTFS file's record holds its data itself: that data is
// kept when it begins as a PDF does, and the runs are the record's sectors.
struct DeletedName {
  SectorNumber firstSector = 0;
  std::string name;  // with its folders, as "/papers/report.pdf"
  int64_t bytes = 0;
  std::vector<SectorRun> runs;  // in file order; the first holds firstSector
  int64_t modified = 0;         // when its data was last written, seconds since 1970 UTC; 0: not known
  std::vector<uint8_t> heldData{};  // the data its record holds, as read from the medium; empty for most
  bool operator==(const DeletedName&) const = default;
};

// What the file system still on a medium says is in use: the sectors of live
// files and of the file system's own records, which no lost file can hold.
struct FileSystemMap {
  std::string kind;              // as the library names it: "fat16", "fat32", "exfat", "ntfs", "ext4"
  std::vector<SectorRun> taken;  // ascending, disjoint
  int64_t liveFiles = 0;         // files and folders whose sectors are taken
  int64_t takenSectors = 0;
  int64_t takenClusters = 0;     // clusters of the geometry that a taken sector lies in
  std::vector<DeletedName> deletedNames;  // ascending by first sector; one name a sector at most
};

// Why no map was made.
enum class FileSystemRefusal {
  NotFound,          // no file system the library reads, or not the one the boot sector named
  OtherGeometry,     // its sector or cluster size differs from the boot probe's
  OutsideMedium,     // it places files past the end of the medium
  CrossLinked,       // two live files share sectors
  UnreachedClusters, // many clusters in use belong to no file it lists: its tables are damaged
  TooMuchWork,       // more names, runs or clusters than the step budget allows
  Stopped,           // the run was stopped while it was read
  NotInThisBuild,    // the program was built without the library that reads file systems
  TooMuchMemory,     // the reading needed more than kMostReadingMemory
  TooMuchProcessorTime,  // the reading ran longer than the volume's size allows
  ReadingFailed,     // the reading died, or what it sent back could not be read
};

// What reading a file system may take beyond what the program holds.
constexpr int64_t kMostReadingMemory = int64_t{512} << 20;

const char* RefusalText(FileSystemRefusal refusal);

struct FileSystemReading {
  std::optional<FileSystemMap> map;
  FileSystemRefusal refusal = FileSystemRefusal::NotFound;  // when there is no map
  int failedSignal = 0;  // with ReadingFailed: the signal that ended the reading, 0 for none
};

// The refusal's text, with the signal a failed reading died of.
std::string RefusalText(const FileSystemReading& reading);

// The work one reading may do: every name, every run of sectors and every
// block whose allocation is checked is one step. A FAT block is a sector, so
// the default checks a range of 64 GiB of FAT with room for the names.
struct FileSystemBudget {
  int64_t steps = int64_t{1} << 27;
  // Asked at every step: once true, the reading ends there (Ctrl-C, Stop).
  std::function<bool()> stopped{};
};

// Reads the file system at the start of the medium. Everything it says is
// checked against the geometry the boot probe found, and against itself: a
// file system that disagrees gives no map at all. Allocation is checked over
// sectors checkedRange only, the sectors a run will carve. The library that
// reads it may loop without end or take gigabytes on a hostile volume, so
// where the system allows, the reading runs in a process of its own, bounded
// in memory (kMostReadingMemory) and in processor time (after the volume's
// size), and ends once budget.stopped says so; a reading that passes a bound
// or dies gives no map, and says why.
FileSystemReading ReadFileSystemMap(Volume& medium, const VolumeGeometry& geometry, SectorRun checkedRange,
                                    FileSystemBudget budget = {});

}  // namespace quenrift
