#pragma once

// A small medium made of a fuzzer's input, opened as the source with a
// claim map, for running a carver on sector 0 as the carving pass would.
//
// Input: two option bytes, then the medium's bytes from sector 0 on (the last
// sector is filled up with zeros).
//   option 0, bits 0-1: sectors per cluster 1, 2, 4 or 8
//             bits 2-3: bytes per sector 512, 1024, 2048 or 4096
//             bits 4-7: a sector another file owns beforehand (0: none)
//   option 1: a sector whose reads fail (0: none)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/carving_run.h"
#include "engine/claim_map.h"
#include "fuzz/fuzz_check.h"
#include "platform/memory_volume.h"
#include "source/source_volume.h"

namespace quenrift {

class FuzzedMedium {
 public:
  static constexpr size_t kOptionBytes = 2;

  // size must be above kOptionBytes.
  FuzzedMedium(const uint8_t* data, size_t size)
      : bytesPerSector_(512u << ((data[0] >> 2) & 3)),
        bytes_(data + kOptionBytes, data + size),
        claims_(0) {
    bytes_.resize((bytes_.size() + bytesPerSector_ - 1) / bytesPerSector_ * bytesPerSector_);
    const SectorNumber sectors = static_cast<SectorNumber>(bytes_.size() / bytesPerSector_);
    auto volume = std::make_unique<MemoryVolume>(bytes_);
    if (const SectorNumber unreadable = data[1]; unreadable != 0) {
      volume->FailBytes(unreadable * bytesPerSector_, (unreadable + 1) * bytesPerSector_ - 1);
    }
    source_.OpenMedium(std::move(volume), "fuzz");
    // The first sector is a file start, not a boot sector: the geometry is
    // the one the options give.
    source_.activeGeometry = {.bytesPerSector = bytesPerSector_,
                              .lastSector = sectors - 1,
                              .sectorsPerCluster = 1u << (data[0] & 3),
                              .alignOffset = 0,
                              .fsKind = kFsOther};
    source_.detectedGeometry = source_.activeGeometry;
    claims_ = ClaimMap(sectors - 1);
    if (const SectorNumber owned = data[0] >> 4; owned != 0 && owned < sectors) claims_.SetClaim(owned);
    before_ = claims_;
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint32_t bytesPerSector() const { return bytesPerSector_; }
  SourceVolume& source() { return source_; }
  ClaimMap& claims() { return claims_; }
  const ClaimMap& claimsBefore() const { return before_; }

  // After a carver ran on sector 0: the claim map is as it was (the attempt
  // failed; returns false) or holds sector 0 and every claim it had (true).
  bool CheckClaimsAfterCarving() const {
    if (claims_ == before_) return false;
    Require(claims_.IsClaimed(0), "a successful attempt claims its first sector");
    for (size_t word = 0; word < before_.Words().size(); ++word) {
      Require((before_.Words()[word] & ~claims_.Words()[word]) == 0, "a successful attempt keeps every claim");
    }
    return true;
  }

 private:
  uint32_t bytesPerSector_;
  std::vector<uint8_t> bytes_;
  SourceVolume source_;
  ClaimMap claims_;
  ClaimMap before_{0};
};

}  // namespace quenrift
