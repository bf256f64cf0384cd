/*
 * Maps a file's clusters to places on the medium, and reads, tests or lists the file by that map.
 * The constructor fixes the cluster count with every place unset; Set fills places in, and the
 * other methods go by deltas_ as it then stands. Since the header may lie partway into a medium
 * cluster, phase_ shifts the boundaries, and the first file cluster can be shorter than a unit.
 */
#include "rebuild/cluster_plan.h"

#include <algorithm>
#include <unordered_set>

namespace quenrift {

ClusterPlan::ClusterPlan(const ClusterGrid& grid, int64_t header, int64_t fileLength)
    : grid_(grid), header_(header), fileLength_(std::max<int64_t>(fileLength, 1)), phase_(grid.Remainder(header)) {
  // With unit 4096, phase_ 1024 and length 10000, the last byte gives (9999 + 1024) / 4096 = 2, so
  // there are three clusters: 0 to 3071, 3072 to 7167 and 7168 to 9999.
  clusterCount_ = ClusterOf(fileLength_ - 1) + 1;
  deltas_.resize(static_cast<size_t>(clusterCount_));
}

int64_t ClusterPlan::ClusterBegin(int64_t cluster) const { return std::max<int64_t>(0, cluster * grid_.unit - phase_); }

int64_t ClusterPlan::ClusterEnd(int64_t cluster) const {
  return std::min<int64_t>(fileLength_, (cluster + 1) * grid_.unit - phase_);
}

bool ClusterPlan::Complete() const {
  return std::all_of(deltas_.begin(), deltas_.end(), [](const auto& delta) { return delta.has_value(); });
}

bool ClusterPlan::OnFreeClustersOnly(const ClaimMap& claims, int64_t mediumSize) const {
  std::unordered_set<int64_t> taken;
  for (int64_t k = 0; k < clusterCount_; ++k) {
    const int64_t position = MediumPosition(k, *deltas_[static_cast<size_t>(k)]);
    // Places are compared by cluster start, since file cluster 0 may begin partway into its medium
    // cluster.
    if (position < 0 || position >= mediumSize || !ClusterIsFree(claims, grid_, position, mediumSize) ||
        !taken.insert(grid_.StartOf(position)).second) {
      return false;
    }
  }
  return true;
}

void ClusterPlan::Fill(MediumReader& reader, std::vector<uint8_t>& file, int64_t first, int64_t last) const {
  file.resize(static_cast<size_t>(fileLength_));
  for (int64_t k = std::max<int64_t>(first, 0); k <= last && k < clusterCount_; ++k) {
    const int64_t begin = ClusterBegin(k);
    const int64_t length = ClusterEnd(k) - begin;
    uint8_t* destination = file.data() + begin;
    const std::optional<int64_t>& delta = deltas_[static_cast<size_t>(k)];
    const int64_t position = delta ? header_ + begin + *delta : -1;
    // A place that reaches outside the medium is filled with zeros like an unset one.
    if (!delta || position < 0 || position + length > reader.size()) {
      std::fill(destination, destination + length, 0);
    } else {
      reader.ReadInto(destination, position, length);
    }
  }
}

std::vector<SectorRun> ClusterPlan::Runs() const {
  std::vector<SectorRun> runs;
  for (int64_t k = 0; k < clusterCount_; ++k) {
    const std::optional<int64_t>& delta = deltas_[static_cast<size_t>(k)];
    if (!delta) continue;
    const int64_t begin = header_ + ClusterBegin(k) + *delta;
    const int64_t end = header_ + ClusterEnd(k) + *delta;
    const SectorNumber first = begin / grid_.bytesPerSector;
    const SectorNumber last = (end - 1) / grid_.bytesPerSector;
    // Only adjacency on the medium counts: runs join even across a file cluster without a place.
    if (!runs.empty() && runs.back().last + 1 == first) {
      runs.back().last = last;
    } else {
      runs.push_back({first, last});
    }
  }
  return runs;
}

std::vector<ByteRange> ClusterPlan::Holes() const {
  std::vector<ByteRange> holes;
  for (int64_t k = 0; k < clusterCount_; ++k) {
    if (deltas_[static_cast<size_t>(k)]) continue;
    // The range includes its last byte, hence the 1 taken from the exclusive end.
    const ByteRange range{ClusterBegin(k), ClusterEnd(k) - 1};
    if (!holes.empty() && holes.back().last + 1 == range.first) {
      holes.back().last = range.last;
    } else {
      holes.push_back(range);
    }
  }
  return holes;
}

}  // namespace quenrift
