#pragma once

#include <cstdint>
#include <vector>

#include "engine/file_format.h"
#include "engine/claim_map.h"
#include "helpers/test_medium.h"

namespace quenrift {

// The sectors a file of byteCount bytes occupies when laid down from sector
// first on, stepping over the sectors in skip (as TestMedium::PlaceAround does).
std::vector<SectorNumber> FileSectors(SectorNumber first, int64_t byteCount, const std::vector<SectorNumber>& skip,
                                      uint32_t bytesPerSector = 512);

// Sectors first..last, both included.
std::vector<SectorNumber> SectorSpan(SectorNumber first, SectorNumber last);

// A copy of claims with the given sectors claimed as well.
ClaimMap WithClaims(ClaimMap claims, const std::vector<SectorNumber>& sectors);

// Feeds the carver each prefix followed by random bytes (several fixed seeds
// and lengths, some running into the end of the medium, with a few sectors
// claimed beforehand). Every attempt must end, and leave the claim map either
// as it was or, on success, with the hit sector added and nothing taken away.
void ExpectRandomTailsAreSafe(Carver carver, const std::vector<std::vector<uint8_t>>& prefixes);

}  // namespace quenrift
