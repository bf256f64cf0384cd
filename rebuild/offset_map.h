#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "rebuild/cluster_plan.h"
#include "rebuild/trailer_pairing.h"

namespace quenrift {

// A file offset and the deltas (medium - header - offset) at which an object
// that belongs there was found; fixed anchors have exactly one.
struct Anchor {
  int64_t fileOffset = 0;
  std::vector<int64_t> deltas;
  bool fixed = false;
};

// The header, the cross-reference sections and every in-use object of the
// xref at each indexed "n g obj" in the window that lies a whole number of
// clusters away, in a cluster no other file owns and not exactly where another
// PDF of the run would hold it unbroken after its header. Sorted by file offset.
std::vector<Anchor> CollectAnchors(const RebuildContext& context, const PairedTrailer& trailer);

// The piecewise-constant delta that explains the anchors best: keeping the
// delta costs nothing, a change costs 1 (only between anchors in different
// clusters), an anchor left unexplained 1.5; the distance jumped breaks ties.
// Returns, per anchor, the delta chosen when it explains that anchor.
std::vector<std::optional<int64_t>> ChooseDeltas(const std::vector<Anchor>& anchors, const ClusterPlan& plan);

}  // namespace quenrift
