#pragma once

#include <cstdint>

#include "engine/claim_map.h"

namespace quenrift {

// Bytes that scans whose outcome depends on where they began may read in one
// carving pass. The dead-end memo cannot cut such a scan short (a ZIP
// member's data searched for the descriptor whose size fits its start: each
// start looks for another), so instead they share an allowance of a few times
// the bytes the pass may claim. Ordinary media use a small part of it; on a
// medium where every sector starts such a file, the scans stop once it is
// spent rather than reading the rest of the medium once per start. Records
// claimed unread ahead (a ZIP member, an ID3 tag) are alike: the place they
// lead to differs with each start, so the memo meets none twice.
class ScanAllowance {
 public:
  static constexpr int64_t kTimesTheClaimableBytes = 4;

  // Takes n bytes; false once the pass has used its allowance.
  bool Take(int64_t n, const ClaimMap& claims, uint32_t bytesPerSector) {
    const int64_t claimableBytes = static_cast<int64_t>(claims.Words().size()) * 32 * bytesPerSector;
    if (used_ + n > kTimesTheClaimableBytes * claimableBytes) return false;
    used_ += n;
    return true;
  }

 private:
  int64_t used_ = 0;
};

}  // namespace quenrift
