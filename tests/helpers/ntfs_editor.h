#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"

namespace quenrift {

// Changes an NTFS volume that mkntfs made and ntfscp filled the way Windows
// would, where the ntfs-3g tools cannot without mounting it. Files are found
// in the root folder by name, in the records of a master file table of one run.
class NtfsEditor {
 public:
  NtfsEditor(const ScratchDir& dir, std::string image);

  // A file of one run is cut into pieces of (nearly) equal clusters laid on
  // the medium in reverse order, its run list following: with two, its second
  // half lies right before its first.
  void ReversePieces(const std::string& name, int64_t pieces);
  // Deletes a file as NTFS does: its record is no longer in use and its name
  // leaves the folder's index. Its clusters stay marked in the bitmap.
  void Delete(const std::string& name);
  void Save() const;

 private:
  int64_t RecordOf(const std::string& name) const;
  int64_t ClusterOffset(int64_t cluster) const { return cluster * clusterBytes_; }

  const ScratchDir& dir_;
  std::string name_;
  std::vector<uint8_t> image_;
  int64_t clusterBytes_ = 0;
  int64_t mftOffset_ = 0;
  int64_t recordBytes_ = 0;
};

}  // namespace quenrift
