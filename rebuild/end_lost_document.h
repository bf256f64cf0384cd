#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/claim_map.h"
#include "rebuild/medium_reader.h"
#include "source/cluster_grid.h"
#include "source/sector_run.h"

namespace quenrift {

// A document whose end was found nowhere, as far as it reads on the medium.
struct EndLostDocument {
  std::vector<uint8_t> bytes;
  std::vector<SectorRun> runs;
};

// Reads a document on from its header through the clusters no file holds, as
// the carve does, up to the next PDF header at a sector start (another
// document), the end given, or a long stretch without the end of an object
// (what follows its last object is not its own), and cuts it after its last
// "endobj". What it holds is left to a salvage; nothing when no object ends
// in it, or when nothing in it may be a page (neither "/Page" nor an object
// stream, which may hold one): a bare header gives no file.
std::optional<EndLostDocument> ReadEndLostDocument(MediumReader& reader, const ClaimMap& claims,
                                                   const ClusterGrid& grid, int64_t header, int64_t end);

}  // namespace quenrift
