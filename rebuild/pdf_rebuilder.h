#pragma once

#include <cstdint>
#include <vector>

#include "engine/run_observer.h"
#include "rebuild/search_budget.h"
#include "rebuild/trailer_pairing.h"

namespace quenrift {

// A damaged PDF rebuilt from its own cross-reference data, or the holes that
// could not be placed. bytes is set only when the rebuild passes the whole
// check.
struct RebuildOutcome {
  bool rebuilt = false;
  std::vector<uint8_t> bytes;
  std::vector<SectorRun> runs;
  std::vector<ByteRange> holes;
};

// Pairs the header with its trailers, chooses the offset map over the
// anchors, places the cuts between them, and checks the result. The trailers
// ranked as high as the best (a few at most) are tried, each first without a
// search inside streams; of two rebuilds that check out with other bytes, the
// one whose body goes on unbroken from the header for longer is kept, and
// none when that does not tell them apart. Clusters claimed in the context's
// claims belong to other files and are never used.
RebuildOutcome RebuildPdf(const RebuildContext& context, const SearchBudget& budget);

}  // namespace quenrift
