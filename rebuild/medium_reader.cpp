/*
 * Serves byte ranges of the medium from blocks of 64 KiB held in memory. Read limits the range and
 * hands it to ReadInto, which walks it block by block, while BlockAt finds each block in blocks_
 * or reads it from the source. blocks_ and uses_ describe the same set of blocks and must change
 * together. ClusterIsFree stands apart and puts its question to a claim map.
 */
#include "rebuild/medium_reader.h"

#include <algorithm>
#include <cstring>

namespace quenrift {

// sectorBytes_ is kept at 1 or more because BlockAt divides by it.
MediumReader::MediumReader(SourceVolume& source)
    : source_(source),
      size_((source.activeGeometry.lastSector + 1) * source.activeGeometry.bytesPerSector),
      sectorBytes_(std::max<int64_t>(source.activeGeometry.bytesPerSector, 1)) {}

const MediumReader::Block& MediumReader::BlockAt(int64_t index) {
  const auto found = blocks_.find(index);
  if (found != blocks_.end()) {
    // Splicing moves the list node without invalidating iterators, so the stored use stays right.
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return found->second;
  }
  // The block used longest ago makes room, and lends its bytes: every byte
  // of them is read again below.
  std::vector<uint8_t> bytes;
  if (blocks_.size() >= kBlocksKept) {
    const auto oldest = blocks_.find(uses_.back());
    bytes = std::move(oldest->second.bytes);
    blocks_.erase(oldest);
    uses_.pop_back();
  }
  uses_.push_front(index);
  Block& block = blocks_[index];
  block.use = uses_.begin();
  const int64_t start = index * kBlockBytes;
  // index must lie on the medium or this is not positive. The last block may be short: with size_
  // 100000, block 1 starts at 65536 and holds 34464 bytes.
  const int64_t length = std::min(kBlockBytes, size_ - start);
  block.bytes = std::move(bytes);
  block.bytes.resize(static_cast<size_t>(length));
  const int32_t missing = source_.ReadWindowed(block.bytes.data(), static_cast<int32_t>(length), start);
  // The source gives zeros for the sectors it could not read and nothing past
  // where the medium ended: both are holes in what the rebuild may use.
  const int64_t served = length - missing;
  std::memset(block.bytes.data() + served, 0, static_cast<size_t>(missing));
  const SectorRun sectors{start / sectorBytes_, (start + length - 1) / sectorBytes_};
  for (const SectorRun& bad : source_.readFaults().Within({sectors})) {
    for (SectorNumber sector = bad.first; sector <= bad.last; ++sector) {
      block.unreadable.push_back(sector * sectorBytes_ - start);
    }
  }
  return block;
}

bool MediumReader::ReadInto(uint8_t* destination, int64_t position, int64_t length) {
  bool whole = true;
  while (length > 0) {
    if (position < 0 || position >= size_) {
      // Off the medium: nothing to read there.
      const int64_t piece = position < 0 ? std::min(length, -position) : length;
      std::memset(destination, 0, static_cast<size_t>(piece));
      whole = false;
      destination += piece;
      position += piece;
      length -= piece;
      continue;
    }
    const int64_t index = position / kBlockBytes;
    // The reference lasts only until a later BlockAt evicts the block, so it is used up within
    // this turn.
    const Block& block = BlockAt(index);
    const int64_t offset = position - index * kBlockBytes;
    const int64_t piece = std::min(length, static_cast<int64_t>(block.bytes.size()) - offset);
    std::memcpy(destination, block.bytes.data() + offset, static_cast<size_t>(piece));
    for (int64_t bad : block.unreadable) {
      // One shared byte is enough: with 512-byte sectors, a bad one at 1024 ends at 1536 and
      // spoils a piece starting at 1500.
      if (bad < offset + piece && bad + sectorBytes_ > offset) whole = false;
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
  // Sectors off the medium are not asked about, so a cluster wholly outside it counts as free.
  for (int64_t at = std::max<int64_t>(start, 0); at < start + grid.unit && at < mediumSize; at += grid.bytesPerSector) {
    if (claims.IsClaimed(at / grid.bytesPerSector)) return false;
  }
  return true;
}

}  // namespace quenrift
