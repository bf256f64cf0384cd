#pragma once

#include <tsk/libtsk.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/volume.h"
#include "source/ntfs_resident_data.h"

namespace quenrift {

// The records of an NTFS volume's master file table, found through the
// table's own run list and read through the medium.
class MftRecords {
 public:
  // Nothing when the volume is not NTFS or its table cannot be placed.
  static std::optional<MftRecords> Of(TSK_FS_INFO* fs, Volume& medium);

  // The data a record holds itself, and where on the medium it begins;
  // nothing when the record lies past the table's runs or holds no data.
  struct Placed {
    int64_t dataOffset = 0;  // on the medium
    std::vector<uint8_t> bytes;
    int64_t recordOffset = 0;
    int64_t recordBytes = 0;
  };
  std::optional<Placed> ResidentDataOf(TSK_INUM_T record) const;

 private:
  struct Run {
    uint64_t fileBlock;  // where in the table it begins, in blocks
    uint64_t address;    // where on the medium, in blocks
    uint64_t blocks;
  };
  MftRecords(Volume& medium, int64_t blockBytes, int64_t recordBytes, std::vector<Run> runs)
      : medium_(&medium), blockBytes_(blockBytes), recordBytes_(recordBytes), runs_(std::move(runs)) {}

  Volume* medium_;
  int64_t blockBytes_;
  int64_t recordBytes_;
  std::vector<Run> runs_;
};

}  // namespace quenrift
