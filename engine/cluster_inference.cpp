#include "engine/cluster_inference.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/type_codes.h"

namespace quenrift {
namespace {

// A doubling is taken when at least three in four of the starts that agreed so
// far keep to one of the two remainders it allows, and that share stands out
// from an even split (which is what a layout too large gives) by four standard
// deviations, so that a few starts never decide it by chance.
constexpr double kLeastShare = 0.75;
constexpr double kLeastDeviations = 4.0;
constexpr uint32_t kLargestClusterBytes = 32768;

bool TakesPart(const HitRecord& hit) {
  return hit.typeCode != kTypeJpegOther && hit.typeCode != kTypeFatDirectory;
}

bool StandsOut(uint32_t kept, uint32_t left) {
  const double total = static_cast<double>(kept) + left;
  if (total == 0) return false;
  const double margin = static_cast<double>(kept) - left;
  return kept >= kLeastShare * total && margin >= kLeastDeviations * std::sqrt(total);
}

}  // namespace

std::optional<InferredClusters> InferClusterLayout(const HitList& hits, uint32_t bytesPerSector) {
  const uint32_t largest = kLargestClusterBytes / std::max<uint32_t>(bytesPerSector, 1);
  std::vector<SectorNumber> starts;
  for (const HitRecord& hit : hits) {
    if (TakesPart(hit)) starts.push_back(hit.sector);
  }
  InferredClusters layout;
  layout.counted = static_cast<uint32_t>(starts.size());
  layout.agreeing = layout.counted;
  for (uint32_t size = 2; size <= largest; size *= 2) {
    // The starts that agree with the layout so far lie at alignment or at
    // alignment + size / 2 modulo the doubled size.
    const int64_t upper = layout.alignment + static_cast<int64_t>(size / 2);
    uint32_t atLower = 0;
    uint32_t atUpper = 0;
    for (const SectorNumber start : starts) {
      const int64_t remainder = start % size;
      if (remainder == layout.alignment) ++atLower;
      if (remainder == upper) ++atUpper;
    }
    const bool upperWins = atUpper > atLower;
    const uint32_t kept = upperWins ? atUpper : atLower;
    if (!StandsOut(kept, upperWins ? atLower : atUpper)) break;
    layout.sectorsPerCluster = size;
    layout.alignment = static_cast<int32_t>(upperWins ? upper : layout.alignment);
    layout.agreeing = kept;
  }
  if (layout.sectorsPerCluster == 1) return std::nullopt;
  return layout;
}

}  // namespace quenrift
