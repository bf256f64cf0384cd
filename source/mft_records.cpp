#include "source/mft_records.h"

#include <algorithm>
#include <limits>

#include "source/tsk_handles.h"

namespace quenrift {
namespace {

constexpr TSK_INUM_T kTableRecord = 0;  // the table describes itself in its first record
constexpr int64_t kLargestRecord = 4096;
// A table in more runs than this is left unread: no small file's data is taken from it.
constexpr size_t kMostRuns = 65536;

// The record size the boot sector gives: clusters, or when negative the power of two of bytes.
std::optional<int64_t> RecordBytesOf(Volume& medium, int64_t blockBytes) {
  uint8_t field = 0;
  if (medium.ReadAt(&field, 1, 0x40) != 1) return std::nullopt;
  const auto value = static_cast<int8_t>(field);
  int64_t bytes = 0;
  if (value < 0) {
    if (value < -12) return std::nullopt;
    bytes = int64_t{1} << -value;
  } else {
    bytes = value * blockBytes;
  }
  if (bytes < 512 || bytes > kLargestRecord || bytes % 512 != 0) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<MftRecords> MftRecords::Of(TSK_FS_INFO* fs, Volume& medium) {
  if (fs->ftype != TSK_FS_TYPE_NTFS || fs->block_size == 0) return std::nullopt;
  const auto blockBytes = static_cast<int64_t>(fs->block_size);
  const std::optional<int64_t> recordBytes = RecordBytesOf(medium, blockBytes);
  if (!recordBytes) return std::nullopt;
  const OpenedFile table(tsk_fs_file_open_meta(fs, nullptr, kTableRecord));
  if (table == nullptr) return std::nullopt;
  const TSK_FS_ATTR* data = tsk_fs_file_attr_get(table.get());
  if (data == nullptr || (data->flags & TSK_FS_ATTR_NONRES) == 0) return std::nullopt;
  std::vector<Run> runs;
  for (const TSK_FS_ATTR_RUN* run = data->nrd.run; run != nullptr; run = run->next) {
    if (runs.size() == kMostRuns) return std::nullopt;
    if ((run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE)) != 0 || run->len == 0) continue;
    // Runs out of the table's order, or overlapping, place no record.
    if (!runs.empty() && (run->offset < runs.back().fileBlock || run->offset - runs.back().fileBlock < runs.back().blocks)) {
      return std::nullopt;
    }
    runs.push_back({run->offset, run->addr, run->len});
  }
  return MftRecords(medium, blockBytes, *recordBytes, std::move(runs));
}

std::optional<MftRecords::Placed> MftRecords::ResidentDataOf(TSK_INUM_T record) const {
  const auto perBlock = static_cast<uint64_t>(blockBytes_);
  const auto recordBytes = static_cast<uint64_t>(recordBytes_);
  if (record > std::numeric_limits<uint64_t>::max() / recordBytes) return std::nullopt;
  const uint64_t inTable = record * recordBytes;
  const uint64_t firstBlock = inTable / perBlock;
  const uint64_t lastBlock = (inTable + recordBytes - 1) / perBlock;
  // The runs are in the table's order: the last that begins at or before the record's first block.
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), firstBlock,
                                      [](uint64_t block, const Run& run) { return block < run.fileBlock; });
  if (after == runs_.begin()) return std::nullopt;
  const Run& run = *std::prev(after);
  // A record is read only from within one run.
  if (lastBlock - run.fileBlock >= run.blocks) return std::nullopt;
  const uint64_t block = run.address + (firstBlock - run.fileBlock);
  if (block > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / perBlock - 1) return std::nullopt;
  const auto at = static_cast<int64_t>(block * perBlock + inTable % perBlock);
  std::vector<uint8_t> bytes(recordBytes);
  if (medium_->ReadAt(bytes.data(), recordBytes_, at) != recordBytes_) return std::nullopt;
  std::optional<ResidentData> data = ReadResidentData(std::move(bytes));
  if (!data) return std::nullopt;
  return Placed{at + data->offset, std::move(data->bytes), at, recordBytes_};
}

}  // namespace quenrift
