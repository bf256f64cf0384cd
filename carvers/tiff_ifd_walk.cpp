/*
 * Loads the byte ranges that a TIFF's directories point to, and fails as a whole once one of them
 * cannot be loaded. WalkIfd follows one chain of directories, then works through pending_, the
 * stack onto which WalkEntry puts sub-directory lists. visited_ spans all chains, so a directory
 * shared by two of them also fails the walk. Read16 and Read32 check no bounds, so LoadUpTo must
 * have covered their bytes first.
 */
#include "carvers/tiff_ifd_walk.h"

#include "engine/size_limit.h"
#include "support/endian.h"

namespace quenrift {
namespace {

// Tag (2), type (2), count (4), then the data itself or its offset (4).
constexpr int64_t kIfdEntryBytes = 12;

enum Tag : uint16_t {
  kStripOffsets = 273,
  kStripByteCounts = 279,
  kFreeOffsets = 288,
  kFreeByteCounts = 289,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kSubIfds = 330,
  kGlobalParametersIfd = 400,
  kJpegInterchangeFormat = 513,
  kJpegInterchangeFormatLength = 514,
  kExifIfd = 34665,
  kGpsIfd = 34853,
  kInteroperabilityIfd = 40965,
  kHdPhotoImageOffset = 48320,
  kHdPhotoImageByteCount = 48321,
  kHdPhotoAlphaOffset = 48322,
  kHdPhotoAlphaByteCount = 48323,
  kExtraCameraProfiles = 50933,
};

uint32_t ElementSize(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:  // 0, and 13 (IFD) and above: no data followed
      // Size 0 makes WalkEntry pass over the entry, whatever its tag.
      return 0;
  }
}

}  // namespace

bool TiffIfdWalk::WalkIfd(uint32_t offset) {
  // Lists below this mark were pending before the call and are left alone.
  const size_t outer = pending_.size();
  if (!WalkChain(offset)) return false;
  while (pending_.size() > outer) {
    const std::optional<uint32_t> next = NextSubIfd(pending_.back());
    if (!next) return false;
    // A used-up list must go before WalkChain runs, which may push new lists on top of it. Its
    // count is at least 1, because WalkEntry drops entries without data.
    if (pending_.back().walked == pending_.back().count) pending_.pop_back();
    if (!WalkChain(*next)) return false;
  }
  return true;
}

std::optional<uint32_t> TiffIfdWalk::NextSubIfd(SubIfdList& list) {
  const uint32_t index = list.walked++;
  if (!list.inArray) return list.single;
  return ReadElement(list.arrayAt + 4 * static_cast<int64_t>(index), 4);
}

bool TiffIfdWalk::WalkChain(uint32_t offset) {
  // Lasts for the whole chain, so a byte-count entry can use offsets from an earlier directory of
  // it; a sub-directory's chain starts empty.
  ChainMemory memory;
  int64_t at = offset;
  for (;;) {
    // Loading comes first because its size limit also bounds how far MarkVisited can grow
    // visited_.
    if (!LoadUpTo(at + 2) || !MarkVisited(at)) return false;
    const int64_t entries = Read16(at);
    // A directory at 8 with 3 entries has them at 10, 22 and 34, and its next offset at 46.
    const int64_t nextAt = at + 2 + kIfdEntryBytes * entries;
    if (!LoadUpTo(nextAt + 4)) return false;
    for (int64_t i = 0; i < entries; ++i) {
      if (!WalkEntry(at + 2 + kIfdEntryBytes * i, memory)) return false;
    }
    const uint32_t next = Read32(nextAt);
    if (next == 0) return true;
    at = next;
  }
}

bool TiffIfdWalk::WalkEntry(int64_t entryAt, ChainMemory& memory) {
  const uint16_t tag = Read16(entryAt);
  const uint32_t elementSize = ElementSize(Read16(entryAt + 2));
  const uint32_t count = Read32(entryAt + 4);
  const uint32_t value = Read32(entryAt + 8);
  // 32-bit product, as the directory's own fields are.
  const uint32_t dataSize = count * elementSize;
  if (dataSize == 0) return true;
  if (dataSize > 4 && !LoadUpTo(static_cast<int64_t>(value) + dataSize)) return false;
  // Up to 4 bytes of data sit in the value field itself: two 16-bit elements are inline, three lie
  // at the offset in value.
  const int64_t dataAt = dataSize <= 4 ? entryAt + 8 : value;

  const auto pieces = [&](const PieceOffsets& offsets) {
    return WalkPieceTable(offsets.count, offsets.at, offsets.elementSize, dataAt, elementSize);
  };
  switch (tag) {
    // Offsets are only remembered here; the matching byte-count entry does the loading. TIFF sorts
    // entries by tag, so 273 comes before 279. Byte counts met without offsets find a piece count
    // of 0 and load nothing.
    case kStripOffsets:
      memory.strips = {count, dataAt, elementSize};
      return true;
    case kFreeOffsets:
      memory.freeBlocks = {count, dataAt, elementSize};
      return true;
    case kTileOffsets:
      memory.tiles = {count, dataAt, elementSize};
      return true;
    case kStripByteCounts:
      return pieces(memory.strips);
    case kFreeByteCounts:
      return pieces(memory.freeBlocks);
    case kTileByteCounts:
      return pieces(memory.tiles);
    case kJpegInterchangeFormat:
      memory.jpegOffset = value;
      return true;
    case kJpegInterchangeFormatLength:
      // With no offset entry before it, the length counts from the file's start.
      return LoadUpTo(static_cast<int64_t>(memory.jpegOffset) + value);
    case kHdPhotoImageOffset:
      memory.imageOffset = value;
      return true;
    case kHdPhotoImageByteCount:
      return LoadUpTo(static_cast<int64_t>(memory.imageOffset) + value);
    case kHdPhotoAlphaOffset:
      memory.alphaOffset = value;
      return true;
    case kHdPhotoAlphaByteCount:
      return LoadUpTo(static_cast<int64_t>(memory.alphaOffset) + value);
    case kSubIfds:
    case kGlobalParametersIfd:
    case kExifIfd:
    case kGpsIfd:
    case kInteroperabilityIfd:
    case kExtraCameraProfiles:
      // Even a narrow or inline array is read as 32-bit offsets from value on.
      pending_.push_back(count == 1 ? SubIfdList{.single = value, .count = 1}
                                    : SubIfdList{.inArray = true, .arrayAt = value, .count = count});
      return true;
    default:
      return true;
  }
}

bool TiffIfdWalk::WalkPieceTable(uint32_t pieceCount, int64_t offsetsAt, uint32_t offsetSize, int64_t countsAt,
                                 uint32_t countSize) {
  const int32_t pieces = static_cast<int32_t>(pieceCount);
  for (int32_t i = 0; i < pieces; ++i) {
    const std::optional<uint32_t> offset = ReadElement(offsetsAt + static_cast<int64_t>(i) * offsetSize, offsetSize);
    if (!offset) return false;
    const std::optional<uint32_t> byteCount = ReadElement(countsAt + static_cast<int64_t>(i) * countSize, countSize);
    if (!byteCount) return false;
    // Offsets 8 and 1008 with byte counts 1000 and 500 load up to 1008, then up to 1508.
    if (!LoadUpTo(static_cast<int64_t>(*offset) + *byteCount)) return false;
  }
  return true;
}

bool TiffIfdWalk::MarkVisited(int64_t offset) {
  const size_t at = static_cast<size_t>(offset);
  if (at >= visited_.size()) visited_.resize(at + 1);
  if (visited_[at]) return false;
  visited_[at] = true;
  return true;
}

bool TiffIfdWalk::LoadUpTo(int64_t end) { return end <= kLargestCarvedFile && candidate_.EnsureLoaded(end); }

std::optional<uint32_t> TiffIfdWalk::ReadElement(int64_t at, uint32_t size) {
  // Piece tables whose elements are 1 or 8 bytes wide end here and fail the walk.
  if (size != 2 && size != 4) return std::nullopt;
  // The piece count comes from the offsets entry, so a shorter byte-count array is read past the
  // data WalkEntry loaded for it.
  if (!LoadUpTo(at + size)) return std::nullopt;
  return size == 2 ? Read16(at) : Read32(at);
}

uint16_t TiffIfdWalk::Read16(int64_t at) const {
  const uint8_t* bytes = candidate_.Data() + at;
  return bigEndian_ ? ReadBe16(bytes) : ReadLe16(bytes);
}

uint32_t TiffIfdWalk::Read32(int64_t at) const {
  const uint8_t* bytes = candidate_.Data() + at;
  return bigEndian_ ? ReadBe32(bytes) : ReadLe32(bytes);
}

}  // namespace quenrift
