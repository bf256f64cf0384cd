#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/carve_candidate.h"

namespace quenrift {

// Walks the image file directories of a TIFF-structured file held by a
// loading candidate, loading (and so claiming) every byte their entries point
// to: the directories, entry data, strips, tiles, free blocks, the embedded
// JPEG and HD Photo planes. Positions count from the file's first byte.
class TiffIfdWalk {
 public:
  TiffIfdWalk(CarveCandidate& candidate, bool bigEndian) : candidate_(candidate), bigEndian_(bigEndian) {}

  // Walks the chain of directories starting at offset and every
  // sub-directory they name. True when every chain ended with a next offset
  // of 0 and everything could be loaded within the size limit. A directory
  // reached a second time fails the walk, so loops end.
  bool WalkIfd(uint32_t offset);

  // Loads the blocks described by parallel offset and byte-count arrays of
  // elementSize 2 or 4 bytes each. A piece count of 0 or below (as signed
  // 32 bits) loads nothing.
  bool WalkPieceTable(uint32_t pieceCount, int64_t offsetsAt, uint32_t offsetSize, int64_t countsAt,
                      uint32_t countSize);

 private:
  // The offsets array of one kind of pieces (strips, free blocks, tiles).
  struct PieceOffsets {
    uint32_t count = 0;
    int64_t at = 0;
    uint32_t elementSize = 0;
  };
  // What the directories of one chain remember for the entries that follow.
  struct ChainMemory {
    PieceOffsets strips;
    PieceOffsets freeBlocks;
    PieceOffsets tiles;
    uint32_t jpegOffset = 0;
    uint32_t imageOffset = 0;
    uint32_t alphaOffset = 0;
  };
  // Sub-directories named by one entry and not walked yet: the offset itself
  // when the entry has count 1, otherwise an array of 32-bit offsets.
  struct SubIfdList {
    bool inArray = false;
    uint32_t single = 0;
    int64_t arrayAt = 0;
    uint32_t count = 0;
    uint32_t walked = 0;
  };

  bool WalkChain(uint32_t offset);
  bool WalkEntry(int64_t entryAt, ChainMemory& memory);
  std::optional<uint32_t> NextSubIfd(SubIfdList& list);
  bool MarkVisited(int64_t offset);
  bool LoadUpTo(int64_t end);
  // An array element, loaded first when it lies beyond the bytes held.
  std::optional<uint32_t> ReadElement(int64_t at, uint32_t size);
  uint16_t Read16(int64_t at) const;
  uint32_t Read32(int64_t at) const;

  CarveCandidate& candidate_;
  bool bigEndian_;
  // Sub-directory lists are kept here instead of on the call stack, so that
  // deeply nested directories in a damaged file cannot exhaust the stack.
  std::vector<SubIfdList> pending_;
  std::vector<bool> visited_;  // one flag per byte position of a directory
};

}  // namespace quenrift
