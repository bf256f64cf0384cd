#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "rebuild/cluster_plan.h"
#include "rebuild/rebuild_context.h"
#include "rebuild/search_budget.h"
#include "rebuild/stream_data.h"
#include "rebuild/xref_parser.h"

namespace quenrift {

// The clusters between two runs of anchors with their own deltas: those after
// run A's last cluster and before run B's first are to be placed.
struct Gap {
  int64_t firstCluster;  // the last cluster of run A
  int64_t firstDelta;
  int64_t firstOffset;   // the last anchor of run A
  int64_t lastCluster;   // the first cluster of run B
  int64_t lastDelta;
  int64_t lastOffset;    // the first anchor of run B
};

// An in-use object of the cross-reference data, where it says.
struct ObjectRef {
  int64_t offset;
  int64_t number;
  int64_t generation;
};

// Clusters of a gap that lie together: from file cluster first on at delta.
struct Piece {
  int64_t first;
  int64_t delta;
};

// The file being rebuilt as its cluster plan places it. The clusters of a gap
// are set, read into the file and checked here: both the placement of single
// cuts and the search for pieces inside streams work through it, each
// counting its work in the budget of the search running now.
class PlannedFile {
 public:
  PlannedFile(const RebuildContext& context, const std::map<int64_t, XrefEntry>& entries, ClusterPlan& plan,
              std::vector<uint8_t>& bytes, const SearchBudget& budget);
  // The resolver reads through this object.
  PlannedFile(const PlannedFile&) = delete;
  PlannedFile& operator=(const PlannedFile&) = delete;

  const RebuildContext& context() const { return context_; }
  ClusterPlan& plan() const { return plan_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Resolves an indirect /Length through the entries, in the file as placed now.
  const LengthResolver& resolver() const { return resolver_; }
  const SearchBudget& budget() const { return *budget_; }
  // The budget must outlive its use; the one given at construction is the default.
  void UseBudget(const SearchBudget& budget) { budget_ = &budget; }

  // The last object that begins at or before offset, or nothing.
  std::optional<ObjectRef> ObjectAtOrBefore(int64_t offset) const;
  // The first object that begins after offset, or nothing.
  std::optional<ObjectRef> ObjectAfter(int64_t offset) const;

  // Sets the clusters of the gap: each piece from its first cluster on (the
  // first is run A's part), run B from runB on; then fills the buffer.
  void Arrange(const Gap& gap, const std::vector<Piece>& pieces, int64_t runB);
  // A single cut: run A before it, run B from it on.
  void Arrange(const Gap& gap, int64_t cut);
  // Leaves the clusters of the gap without a place.
  void Clear(const Gap& gap);

  // Notes the medium clusters the plan gives the file outside the gap.
  void CollectUsed(const Gap& gap);
  // True when the medium cluster starting at start is one the file uses
  // outside the gap, as last collected.
  bool IsUsed(int64_t start) const { return used_.count(start) != 0; }
  // True when every cluster of the gap lies on the medium, in a free cluster
  // that the file uses nowhere else.
  bool GapIsFree(const Gap& gap) const;
  // The first object in [first, last) that does not check out, or nothing.
  std::optional<ObjectRef> FirstBadObject(int64_t first, int64_t last);

 private:
  // Reads the gap's clusters into the file as the plan now places them.
  void FillGap(const Gap& gap);
  // True when nothing but white space, comments, whole objects an older
  // revision left, or the start of its section lies between an object's end
  // and the next object.
  bool OnlyFillerBetween(int64_t end, int64_t next) const;

  const RebuildContext& context_;
  const std::map<int64_t, XrefEntry>& entries_;
  ClusterPlan& plan_;
  std::vector<uint8_t>& bytes_;
  const SearchBudget* budget_;
  std::vector<ObjectRef> objects_;  // type-1 entries by offset
  LengthResolver resolver_;
  std::unordered_set<int64_t> used_;  // medium cluster starts outside the gap in work
};

}  // namespace quenrift
