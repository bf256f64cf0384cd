#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "source/volume_geometry.h"

namespace quenrift {

// Puts files on an exFAT volume that mkfs.exfat made, the way an exFAT driver
// leaves them: no tool writes exFAT without mounting it. Files go into the
// root folder, in the clusters given, chained in the allocation table; a
// deleted file keeps its entries and its chain with the in-use bits cleared,
// and its clusters are free in the bitmap.
class ExfatWriter {
 public:
  ExfatWriter(const ScratchDir& dir, std::string image);

  // A name of at most 15 ASCII letters; clusters from 2 on, enough for bytes.
  void AddFile(const std::string& name, const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& clusters,
               bool deleted);
  void Save() const;

  uint32_t bytesPerCluster() const { return bytesPerCluster_; }
  uint32_t firstFreeCluster() const { return firstFreeCluster_; }

 private:
  int64_t ClusterOffset(uint32_t cluster) const;
  void WriteEntrySet(const std::string& name, uint64_t size, uint32_t firstCluster, bool deleted);
  void MarkInBitmap(uint32_t cluster);

  const ScratchDir& dir_;
  std::string name_;
  std::vector<uint8_t> image_;
  uint32_t bytesPerSector_ = 0;
  uint32_t bytesPerCluster_ = 0;
  int64_t fatOffset_ = 0;
  int64_t heapOffset_ = 0;
  int64_t rootOffset_ = 0;
  int64_t bitmapOffset_ = 0;
  uint32_t firstFreeCluster_ = 0;
};

}  // namespace quenrift
