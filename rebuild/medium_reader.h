#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "engine/claim_map.h"
#include "source/cluster_grid.h"
#include "source/source_volume.h"

namespace quenrift {

// Reads bytes of the medium, keeping the last blocks read: the rebuild's
// searches come back to the same places again and again. What cannot be read
// comes back as zeros, and bytes past the end are not returned.
class MediumReader {
 public:
  explicit MediumReader(SourceVolume& source);
  int64_t size() const { return size_; }
  std::vector<uint8_t> Read(int64_t position, int64_t length);
  // Copies into destination; false when some byte could not be read.
  bool ReadInto(uint8_t* destination, int64_t position, int64_t length);

 private:
  static constexpr int64_t kBlockBytes = 64 << 10;
  static constexpr size_t kBlocksKept = 256;
  struct Block {
    std::vector<uint8_t> bytes;
    std::vector<int64_t> unreadable;  // offsets of the sectors that could not be read
    std::list<int64_t>::iterator use;  // its place in uses_
  };
  const Block& BlockAt(int64_t index);

  SourceVolume& source_;
  int64_t size_;
  int64_t sectorBytes_;
  std::unordered_map<int64_t, Block> blocks_;
  std::list<int64_t> uses_;  // the blocks kept, the one used last first
};

// True when no sector of the cluster holding position is claimed.
bool ClusterIsFree(const ClaimMap& claims, const ClusterGrid& grid, int64_t position, int64_t mediumSize);

}  // namespace quenrift
