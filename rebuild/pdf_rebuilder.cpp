#include "rebuild/pdf_rebuilder.h"

#include <algorithm>
#include <optional>

#include "rebuild/cluster_plan.h"
#include "rebuild/cut_placer.h"
#include "rebuild/offset_map.h"
#include "rebuild/pdf_check.h"

namespace quenrift {
namespace {

constexpr size_t kTrailersTried = 3;
constexpr int kSharesAfterARebuild = 4;

// The anchors the offset map explains, one delta per file cluster: the first
// anchor of a cluster decides it.
std::vector<PlacedAnchor> PlaceAnchors(const std::vector<Anchor>& anchors,
                                       const std::vector<std::optional<int64_t>>& deltas, ClusterPlan& plan,
                                       int64_t mediumSize) {
  std::vector<PlacedAnchor> placed;
  for (size_t i = 0; i < anchors.size(); ++i) {
    if (!deltas[i] || anchors[i].fileOffset >= plan.fileLength()) continue;
    const int64_t cluster = plan.ClusterOf(anchors[i].fileOffset);
    const int64_t position = plan.MediumPosition(cluster, *deltas[i]);
    if (position < 0 || position >= mediumSize) continue;
    if (plan.delta(cluster) && *plan.delta(cluster) != *deltas[i]) continue;
    plan.Set(cluster, *deltas[i]);
    placed.push_back({anchors[i].fileOffset, *deltas[i]});
  }
  return placed;
}

// The clusters after the last anchor hold the end of the trailer's piece.
void PlaceTail(const std::vector<PlacedAnchor>& placed, ClusterPlan& plan) {
  if (placed.empty()) return;
  for (int64_t k = plan.ClusterOf(placed.back().fileOffset) + 1; k < plan.clusterCount(); ++k) {
    plan.Set(k, placed.back().delta);
  }
}

// True when another PDF of the run starts with the same bytes as this file's
// first piece: the header then says nothing about which document the rest
// belongs to (copies, or documents of one maker whose first clusters agree).
// One whose header cluster is claimed is settled (intact, or rebuilt from
// evidence of its own), and the free clusters left are not its.
bool HeaderPieceIsShared(const RebuildContext& context, const ClaimMap& claims, const ClusterPlan& plan,
                         const std::vector<uint8_t>& file) {
  int64_t clusters = 0;
  while (clusters < plan.clusterCount() && plan.delta(clusters) == 0) ++clusters;
  if (clusters == plan.clusterCount()) return false;
  const int64_t length = plan.ClusterEnd(clusters - 1);
  for (int64_t other : context.otherHeaders) {
    if (!ClusterIsFree(claims, context.grid, other, context.reader.size())) continue;
    const std::vector<uint8_t> bytes = context.reader.Read(other, length);
    if (std::equal(bytes.begin(), bytes.end(), file.begin(), file.begin() + length) &&
        static_cast<int64_t>(bytes.size()) == length) {
      return true;
    }
  }
  return false;
}

// The first cluster after the header's own piece, when it lies exactly where
// it would follow another PDF's header unbroken: that body is the other's,
// and this header only shares the start of it (documents of one maker often
// agree in their first objects). Later pieces may land on such a place by
// chance, among many documents dealt out on one medium.
std::optional<int64_t> ClusterOfAnotherHeader(const RebuildContext& context, const ClusterPlan& plan) {
  int64_t k = 1;
  while (k < plan.clusterCount() && plan.delta(k) == 0) ++k;
  if (k == plan.clusterCount()) return std::nullopt;
  const int64_t position = plan.MediumPosition(k, *plan.delta(k));
  for (int64_t other : context.otherHeaders) {
    if (position == other + plan.ClusterBegin(k)) return k;
  }
  return std::nullopt;
}

// The first cluster after the header's own piece, when the header's unbroken
// continuation holds one of the trailer's objects right where it says, yet the
// plan takes that cluster from elsewhere: the header's own body then disagrees
// with the trailer, which is another document's (one maker's documents share
// the offsets of their first objects) grafted onto this header.
std::optional<int64_t> ClusterLeavingItsOwnObjects(const std::vector<Anchor>& anchors, const ClusterPlan& plan) {
  int64_t k = 1;
  while (k < plan.clusterCount() && plan.delta(k) == 0) ++k;
  if (k == plan.clusterCount()) return std::nullopt;
  for (const Anchor& anchor : anchors) {
    if (plan.ClusterOf(anchor.fileOffset) != k) continue;
    if (std::find(anchor.deltas.begin(), anchor.deltas.end(), 0) != anchor.deltas.end()) return k;
  }
  return std::nullopt;
}

RebuildOutcome TryTrailer(const RebuildContext& context, const ClaimMap& claims, const PairedTrailer& trailer,
                          const Deadline& deadline) {
  RebuildOutcome outcome;
  ClusterPlan plan(context.grid, context.header, trailer.fileLength);
  const std::vector<Anchor> anchors = CollectAnchors(context, trailer, claims);
  const std::vector<std::optional<int64_t>> deltas = ChooseDeltas(anchors, plan);
  const std::vector<PlacedAnchor> placed = PlaceAnchors(anchors, deltas, plan, context.reader.size());
  PlaceTail(placed, plan);
  std::vector<uint8_t> file;
  plan.Fill(context.reader, file, 0, plan.clusterCount() - 1);
  CutPlacer placer(context, claims, trailer.entries, plan, file, deadline);
  placer.PlaceGaps(placed);
  outcome.holes = plan.Holes();
  if (!plan.Complete()) return outcome;
  // Pieces placed from fixed points alone (sections, the trailer) may lie on
  // clusters another file took meanwhile.
  if (!plan.OnFreeClustersOnly(claims, context.reader.size())) {
    outcome.holes = {{0, plan.fileLength() - 1}};
    return outcome;
  }
  const std::optional<int64_t> taken = ClusterOfAnotherHeader(context, plan);
  if (const std::optional<int64_t> refused = taken ? taken : ClusterLeavingItsOwnObjects(anchors, plan)) {
    outcome.holes = {{plan.ClusterBegin(*refused), plan.fileLength() - 1}};
    return outcome;
  }
  plan.Fill(context.reader, file, 0, plan.clusterCount() - 1);
  const PdfVerdict verdict = CheckPdf(file);
  if (!verdict.intact) {
    const int64_t cluster = plan.ClusterOf(std::min(verdict.firstBad, plan.fileLength() - 1));
    outcome.holes = {{plan.ClusterBegin(cluster), plan.ClusterEnd(cluster) - 1}};
    return outcome;
  }
  if (HeaderPieceIsShared(context, claims, plan, file)) {
    outcome.holes = {{0, plan.fileLength() - 1}};
    return outcome;
  }
  outcome.rebuilt = true;
  outcome.bytes = std::move(file);
  outcome.runs = plan.Runs();
  outcome.holes.clear();
  return outcome;
}

// How many sectors the rebuild takes unbroken from the header on.
SectorNumber HeaderRunSectors(const RebuildOutcome& outcome) {
  return outcome.runs.empty() ? 0 : outcome.runs.front().last - outcome.runs.front().first + 1;
}

// The file ranges where two rebuilds that both check out differ.
RebuildOutcome Ambiguous(const std::vector<uint8_t>& one, const std::vector<uint8_t>& other) {
  RebuildOutcome outcome;
  const size_t common = std::min(one.size(), other.size());
  size_t first = 0;
  while (first < common && one[first] == other[first]) ++first;
  size_t last = std::max(one.size(), other.size()) - 1;
  while (last > first && last < common && one[last] == other[last]) --last;
  outcome.holes = {{static_cast<int64_t>(first), static_cast<int64_t>(last)}};
  return outcome;
}

}  // namespace

RebuildOutcome RebuildPdf(const RebuildContext& context, const ClaimMap& claims, const Deadline& deadline) {
  const std::vector<PairedTrailer> trailers = PairTrailers(context);
  RebuildOutcome first;
  bool rebuilt = false;
  // Only trailers ranked as high as the best are tried: a lower one that
  // checks out would be another document's end grafted onto this header.
  size_t tied = 0;
  while (tied < trailers.size() && tied < kTrailersTried && trailers[tied].inPlace == trailers[0].inPlace) ++tied;
  for (size_t i = 0; i < tied && !deadline.Passed(); ++i) {
    // Each trailer still to try gets an equal share of the time left; once
    // one checked out, the others are tried only for another end that checks
    // out as readily (a copy's), which a search that runs long is not.
    const int parts = static_cast<int>(tied - i) * (rebuilt ? kSharesAfterARebuild : 1);
    const Deadline share = deadline.Portion(parts);
    RebuildOutcome outcome = TryTrailer(context, claims, trailers[i], share);
    if (!rebuilt) {
      rebuilt = outcome.rebuilt;
      if (outcome.rebuilt || i == 0) first = std::move(outcome);
      continue;
    }
    // Another end ranked as high also checks out. Documents of one maker
    // share their first objects, so another's end fits this header's first
    // clusters too: the end whose body goes on from the header unbroken for
    // longer is this file's own. When neither does (near-identical copies),
    // which is cannot be told.
    if (!outcome.rebuilt || outcome.bytes == first.bytes) continue;
    const SectorNumber mine = HeaderRunSectors(first);
    const SectorNumber theirs = HeaderRunSectors(outcome);
    if (mine == theirs) return Ambiguous(first.bytes, outcome.bytes);
    if (theirs > mine) first = std::move(outcome);
  }
  return first;
}

}  // namespace quenrift
