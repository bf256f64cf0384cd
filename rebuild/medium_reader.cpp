#include "rebuild/medium_reader.h"

#include <algorithm>
#include <cstring>

namespace quenrift {

ClusterGrid GridOf(const VolumeGeometry& geometry, int32_t clusterAlignment) {
  ClusterGrid grid;
  grid.bytesPerSector = geometry.bytesPerSector;
  grid.unit = static_cast<int64_t>(geometry.sectorsPerCluster) * geometry.bytesPerSector;
  if (grid.unit <= 0) grid.unit = grid.bytesPerSector;
  grid.base = ((static_cast<int64_t>(clusterAlignment) * geometry.bytesPerSector) % grid.unit + grid.unit) % grid.unit;
  return grid;
}

MediumReader::MediumReader(SourceVolume& source)
    : source_(source), size_((source.activeGeometry.lastSector + 1) * source.activeGeometry.bytesPerSector) {}

bool MediumReader::ReadInto(uint8_t* destination, int64_t position, int64_t length) {
  bool whole = true;
  while (length > 0) {
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(length, 1 << 20));
    const int32_t missing = source_.ReadWindowed(destination, piece, position);
    if (missing != 0) {
      std::memset(destination + (piece - missing), 0, static_cast<size_t>(missing));
      whole = false;
    }
    destination += piece;
    position += piece;
    length -= piece;
  }
  return whole;
}

std::vector<uint8_t> MediumReader::Read(int64_t position, int64_t length) {
  position = std::max<int64_t>(position, 0);
  length = std::clamp<int64_t>(length, 0, size_ - position);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(length, 0)));
  if (!bytes.empty()) ReadInto(bytes.data(), position, length);
  return bytes;
}

bool ClusterIsFree(const ClaimMap& claims, const ClusterGrid& grid, int64_t position, int64_t mediumSize) {
  const int64_t start = grid.StartOf(position);
  for (int64_t at = std::max<int64_t>(start, 0); at < start + grid.unit && at < mediumSize; at += grid.bytesPerSector) {
    if (claims.IsClaimed(at / grid.bytesPerSector)) return false;
  }
  return true;
}

}  // namespace quenrift
