#include "source/file_system_map_in_process.h"

#include <tsk/libtsk.h>

#include <algorithm>
#include <map>
#include <new>
#include <string_view>
#include <unordered_set>

#include "source/mft_records.h"
#include "source/sector_run_set.h"
#include "source/tsk_handles.h"
#include "source/tsk_medium_image.h"

namespace quenrift {
namespace {

// The family of file systems the boot probe named, and whether a type the
// library found is that one.
TSK_FS_TYPE_ENUM FamilyOf(uint8_t fsKind) {
  switch (fsKind) {
    case kFsFat:
    case kFsFat32: return TSK_FS_TYPE_FAT_DETECT;
    case kFsNtfs: return TSK_FS_TYPE_NTFS_DETECT;
    case kFsExfat: return TSK_FS_TYPE_EXFAT;
    case kFsExt: return TSK_FS_TYPE_EXT_DETECT;
    default: return TSK_FS_TYPE_UNSUPP;
  }
}

bool IsKindNamed(TSK_FS_TYPE_ENUM type, uint8_t fsKind) {
  switch (fsKind) {
    case kFsFat: return type == TSK_FS_TYPE_FAT12 || type == TSK_FS_TYPE_FAT16;
    case kFsFat32: return type == TSK_FS_TYPE_FAT32;
    case kFsNtfs: return type == TSK_FS_TYPE_NTFS;
    case kFsExfat: return type == TSK_FS_TYPE_EXFAT;
    case kFsExt: return TSK_FS_TYPE_ISEXT(type);
    default: return false;
  }
}

// A FAT or exFAT block is a sector; an NTFS or ext block is a cluster. Either
// way it must be what the probe read.
bool BlocksFitGeometry(const TSK_FS_INFO& fs, const VolumeGeometry& geometry) {
  const uint64_t expected = TSK_FS_TYPE_ISFAT(fs.ftype)
                                ? geometry.bytesPerSector
                                : uint64_t{geometry.bytesPerSector} * geometry.sectorsPerCluster;
  return fs.block_size == expected && fs.block_size % geometry.bytesPerSector == 0;
}

// What the walks collect, in blocks of the file system until the end.
class Collector {
 public:
  Collector(const TSK_FS_INFO& fs, const VolumeGeometry& geometry, FileSystemBudget budget)
      : sectorsPerBlock_(fs.block_size / geometry.bytesPerSector),
        lastBlock_(std::min<uint64_t>(fs.last_block, static_cast<uint64_t>(geometry.lastSector) / sectorsPerBlock_)),
        bytesPerSector_(geometry.bytesPerSector),
        stepsLeft_(budget.steps),
        stopRequested_(std::move(budget.stopped)) {}

  // Where the data that deleted entries' records hold is read, and the
  // sectors such a record must lie in for it to be kept.
  void ReadHeldDataFrom(const MftRecords& records, SectorRun checkedRange) {
    records_ = &records;
    checkedRange_ = checkedRange;
  }

  // Counts one step; false once the budget is spent or the run was stopped.
  bool Step() {
    if (!stopped_ && stopRequested_ && stopRequested_()) stopped_ = true;
    if (stepsLeft_ <= 0) exhausted_ = true;
    if (stopped_ || exhausted_) return false;
    --stepsLeft_;
    return true;
  }
  // The budget was spent or the run stopped: the walk ended early.
  bool endedEarly() const { return exhausted_ || stopped_; }
  bool stopped() const { return stopped_; }
  bool outsideMedium() const { return outsideMedium_; }

  // The runs of every attribute of a live file, once per file.
  bool AddLiveFile(TSK_FS_FILE* file) {
    if (!seen_.insert(file->meta->addr).second) return true;
    ++liveFiles_;
    const int attributes = tsk_fs_file_attr_getsize(file);
    for (int i = 0; i < attributes; ++i) {
      const TSK_FS_ATTR* attribute = tsk_fs_file_attr_get_idx(file, i);
      if (attribute == nullptr || (attribute->flags & TSK_FS_ATTR_NONRES) == 0) continue;
      for (const TSK_FS_ATTR_RUN* run = attribute->nrd.run; run != nullptr; run = run->next) {
        if (!Step()) return false;
        if ((run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE)) != 0 || run->len == 0) continue;
        const std::optional<SectorRun> sectors = SectorsOf(run->addr, run->len);
        if (!sectors) {
          outsideMedium_ = true;
          return false;
        }
        taken_.push_back(*sectors);
      }
    }
    return true;
  }

  // A deleted file's name, size and runs; a sector named twice keeps no name.
  // False once the budget is spent.
  bool AddDeletedName(TSK_FS_FILE* file, const char* path) {
    const TSK_FS_ATTR* attribute = tsk_fs_file_attr_get(file);
    if (attribute == nullptr) return true;
    if ((attribute->flags & TSK_FS_ATTR_RES) != 0) return AddHeldPdf(file, path, *attribute);
    if ((attribute->flags & TSK_FS_ATTR_NONRES) == 0) return true;
    const TSK_FS_ATTR_RUN* run = attribute->nrd.run;
    if (run == nullptr || run->len == 0 || (run->flags & TSK_FS_ATTR_RUN_FLAG_FILLER) != 0) return true;
    std::optional<std::vector<SectorRun>> runs = RunsOf(run);
    if (!runs) return !endedEarly();
    Keep({runs->front().first, PathOf(file, path), file->meta->size, std::move(*runs),
          std::max<int64_t>(file->meta->mtime, 0), {}});
    return true;
  }

  void AddAllocatedBlock(TSK_DADDR_T block) {
    if (!allocated_.empty() && allocated_.back().last + 1 == static_cast<SectorNumber>(block)) {
      allocated_.back().last = static_cast<SectorNumber>(block);
    } else {
      allocated_.push_back({static_cast<SectorNumber>(block), static_cast<SectorNumber>(block)});
    }
  }

  int64_t sectorsPerBlock() const { return static_cast<int64_t>(sectorsPerBlock_); }
  uint64_t lastBlock() const { return lastBlock_; }
  int64_t liveFiles() const { return liveFiles_; }
  std::vector<SectorRun>& taken() { return taken_; }
  // The allocated blocks the block walk met, in sectors.
  std::vector<SectorRun> AllocatedSectors() const {
    std::vector<SectorRun> sectors;
    for (const SectorRun& blocks : allocated_) {
      sectors.push_back({blocks.first * sectorsPerBlock(), (blocks.last + 1) * sectorsPerBlock() - 1});
    }
    return sectors;
  }
  std::vector<DeletedName> DeletedNames() const {
    std::vector<DeletedName> names;
    for (const auto& [sector, entry] : deletedNames_) {
      if (!entry.name.empty()) names.push_back(entry);
    }
    return names;
  }

 private:
  static std::string PathOf(const TSK_FS_FILE* file, const char* path) {
    return "/" + std::string(path) + file->name->name;
  }

  // A sector named twice keeps no name.
  void Keep(DeletedName entry) {
    const auto [place, added] = deletedNames_.try_emplace(entry.firstSector, entry);
    if (!added && place->second.name != entry.name) place->second.name.clear();
  }

  // The data a deleted file's record holds, kept when it begins as a PDF
  // does, the library read the same bytes, and the record lies in the
  // checked range. The record's size bounds each; kMostHeldBytes, all.
  bool AddHeldPdf(TSK_FS_FILE* file, const char* path, const TSK_FS_ATTR& attribute) {
    if (records_ == nullptr || heldBytes_ >= kMostHeldBytes) return true;
    if (!Step()) return false;
    std::optional<MftRecords::Placed> placed = records_->ResidentDataOf(file->meta->addr);
    if (!placed || placed->bytes.size() < kPdfMark.size() ||
        !std::equal(kPdfMark.begin(), kPdfMark.end(), placed->bytes.begin())) {
      return true;
    }
    const auto size = static_cast<int64_t>(placed->bytes.size());
    const bool sameAsLibrary = attribute.size == size && attribute.rd.buf != nullptr &&
                               attribute.rd.buf_size >= placed->bytes.size() &&
                               std::equal(placed->bytes.begin(), placed->bytes.end(), attribute.rd.buf);
    const SectorRun record{placed->recordOffset / bytesPerSector_,
                           (placed->recordOffset + placed->recordBytes - 1) / bytesPerSector_};
    if (!sameAsLibrary || record.first < checkedRange_.first || record.last > checkedRange_.last) return true;
    heldBytes_ += size;
    Keep({placed->dataOffset / bytesPerSector_, PathOf(file, path), size, {record},
          std::max<int64_t>(file->meta->mtime, 0), std::move(placed->bytes)});
    return true;
  }

  // The list's runs in sectors, up to the first that holds no data or leaves
  // the medium: the runs then say less than the size, and the name stays.
  // Nothing once the budget is spent.
  std::optional<std::vector<SectorRun>> RunsOf(const TSK_FS_ATTR_RUN* run) {
    std::vector<SectorRun> runs;
    for (; run != nullptr; run = run->next) {
      if (!Step()) return std::nullopt;
      if (run->len == 0) continue;
      if ((run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE)) != 0) break;
      const std::optional<SectorRun> sectors = SectorsOf(run->addr, run->len);
      if (!sectors) break;
      runs.push_back(*sectors);
    }
    if (runs.empty()) return std::nullopt;
    return runs;
  }

  // Blocks first..first+count-1 in sectors, when they lie on the medium.
  std::optional<SectorRun> SectorsOf(TSK_DADDR_T first, TSK_DADDR_T count) const {
    if (first > lastBlock_ || count - 1 > lastBlock_ - first) return std::nullopt;
    const int64_t perBlock = sectorsPerBlock();
    return SectorRun{static_cast<int64_t>(first) * perBlock, static_cast<int64_t>(first + count) * perBlock - 1};
  }

  static constexpr std::string_view kPdfMark = "%PDF-";
  static constexpr int64_t kMostHeldBytes = int64_t{64} << 20;

  uint64_t sectorsPerBlock_;
  uint64_t lastBlock_;
  int64_t bytesPerSector_;
  int64_t stepsLeft_;
  std::function<bool()> stopRequested_;
  bool stopped_ = false;
  const MftRecords* records_ = nullptr;
  SectorRun checkedRange_;
  int64_t heldBytes_ = 0;
  bool exhausted_ = false;
  bool outsideMedium_ = false;
  int64_t liveFiles_ = 0;
  std::unordered_set<TSK_INUM_T> seen_;
  std::vector<SectorRun> taken_;
  std::vector<SectorRun> allocated_;  // in blocks, ascending
  std::map<SectorNumber, DeletedName> deletedNames_;
};

bool IsLive(const TSK_FS_FILE& file) {
  return file.meta != nullptr && (file.name->flags & TSK_FS_NAME_FLAG_ALLOC) != 0 &&
         (file.meta->flags & TSK_FS_META_FLAG_ALLOC) != 0;
}

bool IsDeletedFile(const TSK_FS_FILE& file) {
  return file.meta != nullptr && (file.name->flags & TSK_FS_NAME_FLAG_UNALLOC) != 0 &&
         file.meta->type == TSK_FS_META_TYPE_REG && file.meta->size > 0;
}

// Exceptions never cross the library; a failure stops the walk.
template <typename Body>
TSK_WALK_RET_ENUM Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return TSK_WALK_ERROR;
  }
}

TSK_WALK_RET_ENUM VisitName(TSK_FS_FILE* file, const char* path, void* context) {
  Collector& collector = *static_cast<Collector*>(context);
  return Guarded([&] {
    if (!collector.Step()) return TSK_WALK_STOP;
    if (file->name == nullptr || TSK_FS_ISDOT(file->name->name)) return TSK_WALK_CONT;
    if (IsLive(*file)) return collector.AddLiveFile(file) ? TSK_WALK_CONT : TSK_WALK_STOP;
    if (IsDeletedFile(*file) && !collector.AddDeletedName(file, path)) return TSK_WALK_STOP;
    return TSK_WALK_CONT;
  });
}

TSK_WALK_RET_ENUM VisitAllocatedBlock(const TSK_FS_BLOCK* block, void* context) {
  Collector& collector = *static_cast<Collector*>(context);
  return Guarded([&] {
    if (!collector.Step()) return TSK_WALK_STOP;
    collector.AddAllocatedBlock(block->addr);
    return TSK_WALK_CONT;
  });
}

// ext keeps its journal and its other records in the inodes below the first
// one a file may have; no folder lists them.
constexpr TSK_INUM_T kExtFirstFileInode = 11;

bool AddExtOwnRecords(TSK_FS_INFO* fs, Collector& collector) {
  if (!TSK_FS_TYPE_ISEXT(fs->ftype)) return true;
  for (TSK_INUM_T inode = fs->first_inum; inode < kExtFirstFileInode && inode <= fs->last_inum; ++inode) {
    if (!collector.Step()) return false;
    const OpenedFile file(tsk_fs_file_open_meta(fs, nullptr, inode));
    if (file == nullptr || file->meta == nullptr || (file->meta->flags & TSK_FS_META_FLAG_ALLOC) == 0) continue;
    if (!collector.AddLiveFile(file.get())) return false;
  }
  return true;
}

// Every name from the root down, and the root folder itself, which no name lists.
bool WalkNames(TSK_FS_INFO* fs, Collector& collector) {
  const OpenedFile root(tsk_fs_file_open_meta(fs, nullptr, fs->root_inum));
  if (root != nullptr && root->meta != nullptr && !collector.AddLiveFile(root.get())) return false;
  if (!AddExtOwnRecords(fs, collector)) return false;
  const auto flags = static_cast<TSK_FS_DIR_WALK_FLAG_ENUM>(TSK_FS_DIR_WALK_FLAG_ALLOC | TSK_FS_DIR_WALK_FLAG_UNALLOC |
                                                            TSK_FS_DIR_WALK_FLAG_RECURSE |
                                                            TSK_FS_DIR_WALK_FLAG_NOORPHAN);
  tsk_fs_dir_walk(fs, fs->root_inum, flags, VisitName, &collector);
  return !collector.endedEarly() && !collector.outsideMedium();
}

// The clusters in use in the checked range, as the allocation tables say.
bool WalkAllocatedBlocks(TSK_FS_INFO* fs, SectorRun checkedRange, Collector& collector) {
  const uint64_t first = std::max<uint64_t>(fs->first_block, static_cast<uint64_t>(std::max<SectorNumber>(0, checkedRange.first)) /
                                                                 static_cast<uint64_t>(collector.sectorsPerBlock()));
  const uint64_t last = std::min<uint64_t>({collector.lastBlock(), fs->last_block_act,
                                            static_cast<uint64_t>(std::max<SectorNumber>(0, checkedRange.last)) /
                                                static_cast<uint64_t>(collector.sectorsPerBlock())});
  if (first > last) return true;
  const auto flags = static_cast<TSK_FS_BLOCK_WALK_FLAG_ENUM>(TSK_FS_BLOCK_WALK_FLAG_ALLOC |
                                                              TSK_FS_BLOCK_WALK_FLAG_CONT | TSK_FS_BLOCK_WALK_FLAG_AONLY);
  tsk_fs_block_walk(fs, first, last, flags, VisitAllocatedBlock, &collector);
  return !collector.endedEarly();
}

// A healthy file system lists a file for nearly every cluster it marks in
// use; damaged tables mark clusters that no file reaches.
bool FilesReachAllocatedClusters(const std::vector<SectorRun>& allocated, const std::vector<SectorRun>& taken,
                                 const VolumeGeometry& geometry) {
  const int64_t unreached = CountSectorsOutside(allocated, taken);
  return unreached <= CountSectors(allocated) / 16 + 16 * int64_t{geometry.sectorsPerCluster};
}

FileSystemReading Refused(FileSystemRefusal refusal) { return {std::nullopt, refusal}; }

// The reading itself; a stop may end it with any refusal.
FileSystemReading ReadMap(Volume& medium, const VolumeGeometry& geometry, SectorRun checkedRange,
                          FileSystemBudget budget) {
  const TSK_FS_TYPE_ENUM family = FamilyOf(geometry.fsKind);
  const int64_t length = medium.Length();
  if (family == TSK_FS_TYPE_UNSUPP || length <= 0 || geometry.bytesPerSector == 0 || geometry.lastSector < 0) {
    return Refused(FileSystemRefusal::NotFound);
  }
  const TskMediumImage image(medium, length, geometry.bytesPerSector, &budget.stopped);
  if (image.get() == nullptr) return Refused(FileSystemRefusal::NotFound);
  const OpenedFs fs(tsk_fs_open_img(image.get(), 0, family));
  if (fs == nullptr || !IsKindNamed(fs->ftype, geometry.fsKind)) return Refused(FileSystemRefusal::NotFound);
  if (!BlocksFitGeometry(*fs, geometry)) return Refused(FileSystemRefusal::OtherGeometry);

  Collector collector(*fs, geometry, budget);
  const std::optional<MftRecords> records = MftRecords::Of(fs.get(), medium);
  if (records) collector.ReadHeldDataFrom(*records, checkedRange);
  if (!WalkNames(fs.get(), collector)) {
    if (collector.stopped()) return Refused(FileSystemRefusal::Stopped);
    return Refused(collector.outsideMedium() ? FileSystemRefusal::OutsideMedium : FileSystemRefusal::TooMuchWork);
  }
  FileSystemMap map;
  map.taken = std::move(collector.taken());
  if (!JoinDisjointRuns(map.taken)) return Refused(FileSystemRefusal::CrossLinked);
  if (!WalkAllocatedBlocks(fs.get(), checkedRange, collector)) {
    return Refused(collector.stopped() ? FileSystemRefusal::Stopped : FileSystemRefusal::TooMuchWork);
  }
  if (!FilesReachAllocatedClusters(collector.AllocatedSectors(), map.taken, geometry)) {
    return Refused(FileSystemRefusal::UnreachedClusters);
  }
  map.kind = tsk_fs_type_toname(fs->ftype);
  map.liveFiles = collector.liveFiles();
  map.takenSectors = CountSectors(map.taken);
  map.takenClusters = CountClustersTouched(map.taken, geometry.sectorsPerCluster, std::max(0, geometry.alignOffset));
  map.deletedNames = collector.DeletedNames();
  return {std::move(map), FileSystemRefusal::NotFound};
}

}  // namespace

FileSystemReading ReadFileSystemMapInProcess(Volume& medium, const VolumeGeometry& geometry, SectorRun checkedRange,
                                             FileSystemBudget budget) {
  FileSystemReading reading = ReadMap(medium, geometry, checkedRange, budget);
  if (!reading.map && budget.stopped && budget.stopped()) reading.refusal = FileSystemRefusal::Stopped;
  return reading;
}

}  // namespace quenrift
