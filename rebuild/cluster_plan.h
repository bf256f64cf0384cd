#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/run_observer.h"
#include "rebuild/medium_reader.h"

namespace quenrift {

// Where each cluster of a file being rebuilt lies on the medium. The file's
// first byte is at header; file offset f of file cluster k is at medium
// position header + f + delta[k], delta a multiple of the cluster size
// (negative for a piece that lies before the header).
class ClusterPlan {
 public:
  ClusterPlan(const ClusterGrid& grid, int64_t header, int64_t fileLength);

  int64_t fileLength() const { return fileLength_; }
  int64_t unit() const { return grid_.unit; }
  int64_t header() const { return header_; }
  int64_t clusterCount() const { return clusterCount_; }
  int64_t ClusterOf(int64_t fileOffset) const { return (fileOffset + phase_) / grid_.unit; }
  int64_t ClusterBegin(int64_t cluster) const;  // file offset
  int64_t ClusterEnd(int64_t cluster) const;    // file offset, exclusive
  // Medium position of the start of file cluster k under delta.
  int64_t MediumPosition(int64_t cluster, int64_t delta) const { return header_ + ClusterBegin(cluster) + delta; }

  const std::optional<int64_t>& delta(int64_t cluster) const { return deltas_[static_cast<size_t>(cluster)]; }
  void Set(int64_t cluster, std::optional<int64_t> delta) { deltas_[static_cast<size_t>(cluster)] = delta; }
  bool Complete() const;
  // For a complete plan: true when every cluster lies on the medium, is
  // claimed by no other file, and holds one cluster of this file only.
  bool OnFreeClustersOnly(const ClaimMap& claims, int64_t mediumSize) const;

  // The file bytes of the clusters first..last under the plan; clusters
  // without a place are zeros.
  void Fill(MediumReader& reader, std::vector<uint8_t>& file, int64_t first, int64_t last) const;
  // The sector runs holding the file, in file order.
  std::vector<SectorRun> Runs() const;
  // The file ranges of clusters without a place.
  std::vector<ByteRange> Holes() const;

 private:
  ClusterGrid grid_;
  int64_t header_;
  int64_t fileLength_;
  int64_t phase_;
  int64_t clusterCount_;
  std::vector<std::optional<int64_t>> deltas_;
};

}  // namespace quenrift
