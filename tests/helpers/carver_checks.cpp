/*
 * Works out which sectors a test file should claim and runs carvers over random input to check
 * their claims. The first functions build expected sector lists and claim maps from plain numbers.
 * The random check lays a prefix and seeded noise on a small medium, claims a few other sectors,
 * runs the carver once and compares the claim map before and after.
 */
#include "helpers/carver_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quenrift {

std::vector<SectorNumber> FileSectors(SectorNumber first, int64_t byteCount, const std::vector<SectorNumber>& skip,
                                      uint32_t bytesPerSector) {
  std::vector<SectorNumber> sectors;
  // Rounds up to whole sectors: 1025 bytes at 512 per sector need 3, so first 10 with sector 11
  // skipped gives 10, 12, 13. Zero bytes give an empty list.
  const int64_t needed = (byteCount + bytesPerSector - 1) / bytesPerSector;
  for (SectorNumber sector = first; static_cast<int64_t>(sectors.size()) < needed; ++sector) {
    if (std::find(skip.begin(), skip.end(), sector) == skip.end()) sectors.push_back(sector);
  }
  return sectors;
}

std::vector<SectorNumber> SectorSpan(SectorNumber first, SectorNumber last) {
  std::vector<SectorNumber> sectors;
  for (SectorNumber sector = first; sector <= last; ++sector) sectors.push_back(sector);
  return sectors;
}

ClaimMap WithClaims(ClaimMap claims, const std::vector<SectorNumber>& sectors) {
  for (const SectorNumber sector : sectors) claims.SetClaim(sector);
  return claims;
}

namespace {

constexpr SectorNumber kMediumSectors = 96;

// True when every claim of before is still in after.
bool KeepsEveryClaim(const ClaimMap& before, const ClaimMap& after) {
  for (size_t word = 0; word < before.Words().size(); ++word) {
    // A bit left after masking is a claim that was lost: before 0110 and after 0100 leave 0010.
    if ((before.Words()[word] & ~after.Words()[word]) != 0) return false;
  }
  return true;
}

void CheckOneTail(Carver carver, const std::vector<uint8_t>& prefix, uint32_t seed, SectorNumber hitSector,
                  size_t tailBytes) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  TestMedium medium(kMediumSectors);
  // Bytes from the hit sector to the end of the medium. Both the noise and an overlong prefix are
  // cut to this, so hit sector 94 leaves 1024 bytes.
  const size_t room = static_cast<size_t>((kMediumSectors - hitSector) * 512);
  std::vector<uint8_t> file = prefix;
  while (file.size() < std::min(prefix.size() + tailBytes, room)) file.push_back(static_cast<uint8_t>(byte(random)));
  file.resize(std::min(file.size(), room));
  medium.Place(hitSector, file);

  std::uniform_int_distribution<SectorNumber> anySector(0, kMediumSectors - 1);
  for (int i = 0; i < 3; ++i) {
    const SectorNumber sector = anySector(random);
    // The hit sector stays unclaimed, otherwise the later check that the carver claimed it would
    // prove nothing.
    if (sector != hitSector) medium.claims().SetClaim(sector);
  }
  const ClaimMap before = medium.claims();
  carver(medium.run(), hitSector * 512);

  SCOPED_TRACE(testing::Message() << "seed " << seed << ", hit sector " << hitSector << ", tail " << tailBytes);
  // An unchanged map means the carver turned the file down, which is a valid result for noise.
  if (medium.claims() == before) return;
  EXPECT_TRUE(medium.claims().IsClaimed(hitSector));
  EXPECT_TRUE(KeepsEveryClaim(before, medium.claims()));
}

}  // namespace

void ExpectRandomTailsAreSafe(Carver carver, const std::vector<std::vector<uint8_t>>& prefixes) {
  // The last tail length fills the medium, so the file runs into its end.
  const std::vector<size_t> tailLengths = {0, 5, 500, 4000, 30000, 1u << 20};
  for (const std::vector<uint8_t>& prefix : prefixes) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      for (const size_t tail : tailLengths) {
        CheckOneTail(carver, prefix, seed, /*hitSector=*/seed * 7, tail);
        CheckOneTail(carver, prefix, seed, /*hitSector=*/kMediumSectors - 2, tail);
      }
    }
  }
}

}  // namespace quenrift
