#include "rebuild/pdf_rebuilder.h"

#include <algorithm>
#include <optional>

#include "rebuild/cluster_plan.h"
#include "rebuild/cut_placer.h"
#include "rebuild/offset_map.h"
#include "rebuild/pdf_check.h"

namespace quenrift {
namespace {

// Ends ranked alike that are tried: a medium holds many documents of one maker,
// whose ends fit each other's headers alike, and each is first placed without
// a search, which costs little.
constexpr size_t kTrailersTried = 8;
constexpr int kSharesOnceOneCheckedOut = 4;
// Once an end checked out, another is searched for only for as many steps as
// that one took, times kProbeFactor, and at least kProbeFloor.
constexpr int kProbeFactor = 4;
constexpr int64_t kProbeFloor = kDefaultRebuildSteps / 16;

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
bool HeaderPieceIsShared(const RebuildContext& context, const ClusterPlan& plan, const std::vector<uint8_t>& file) {
  int64_t clusters = 0;
  while (clusters < plan.clusterCount() && plan.delta(clusters) == 0) ++clusters;
  if (clusters == plan.clusterCount()) return false;
  const int64_t length = plan.ClusterEnd(clusters - 1);
  const ByteView firstSector(file.data(), static_cast<size_t>(std::min(length, PdfHeaders::kKeyBytes)));
  for (int64_t other : context.headers.OthersStartingAs(firstSector, context.header, context.windowFirst,
                                                        context.windowLast)) {
    if (!ClusterIsFree(context.claims, context.grid, other, context.reader.size())) continue;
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
  if (context.IsOtherHeader(position - plan.ClusterBegin(k))) return k;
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

// One end tried: its outcome, whether a search for pieces inside streams was
// wanted (made, or left out when not asked for), and whether the file it
// made checked out (even when refused because its header piece is shared).
struct Attempt {
  RebuildOutcome outcome;
  bool searchWanted = false;
  bool checkedOut = false;
};

Attempt TryTrailer(const RebuildContext& unkeyed, const PairedTrailer& trailer, const SearchBudget& budget,
                   bool searchStreams) {
  Attempt attempt;
  RebuildOutcome& outcome = attempt.outcome;
  ClusterPlan plan(unkeyed.grid, unkeyed.header, trailer.fileLength);
  const std::vector<Anchor> anchors = CollectAnchors(unkeyed, trailer);
  const std::vector<std::optional<int64_t>> deltas = ChooseDeltas(anchors, plan);
  const std::vector<PlacedAnchor> placed = PlaceAnchors(anchors, deltas, plan, unkeyed.reader.size());
  PlaceTail(placed, plan);
  std::vector<uint8_t> file;
  plan.Fill(unkeyed.reader, file, 0, plan.clusterCount() - 1);
  // The key of an encrypted document, from its /Encrypt dictionary where the
  // anchors place it, lets the placing check the streams' contents too.
  const PdfPasswords noPasswords;
  const PdfPasswords& passwords = unkeyed.passwords ? *unkeyed.passwords : noPasswords;
  const PdfSecurity security = ReadSecurity(file, trailer.sectionOffsets.front(), trailer.entries, passwords);
  RebuildContext context = unkeyed;
  context.security = &security;
  budget.Charge(plan.fileLength() / SearchBudget::kCopiesPerCheck);
  CutPlacer placer(context, trailer.entries, plan, file, budget);
  attempt.searchWanted = placer.PlaceGaps(placed, searchStreams) > 0;
  outcome.holes = plan.Holes();
  if (!plan.Complete()) return attempt;
  // Pieces placed from fixed points alone (sections, the trailer) may lie on
  // clusters another file took meanwhile.
  if (!plan.OnFreeClustersOnly(context.claims, context.reader.size())) {
    outcome.holes = {{0, plan.fileLength() - 1}};
    return attempt;
  }
  const std::optional<int64_t> taken = ClusterOfAnotherHeader(context, plan);
  if (const std::optional<int64_t> refused = taken ? taken : ClusterLeavingItsOwnObjects(anchors, plan)) {
    outcome.holes = {{plan.ClusterBegin(*refused), plan.fileLength() - 1}};
    return attempt;
  }
  plan.Fill(context.reader, file, 0, plan.clusterCount() - 1);
  budget.Charge(plan.fileLength() / SearchBudget::kCopiesPerCheck + plan.fileLength());
  const PdfVerdict verdict = CheckPdf(file, passwords);
  if (!verdict.intact) {
    const int64_t cluster = plan.ClusterOf(std::min(verdict.firstBad, plan.fileLength() - 1));
    outcome.holes = {{plan.ClusterBegin(cluster), plan.ClusterEnd(cluster) - 1}};
    return attempt;
  }
  attempt.checkedOut = true;
  if (HeaderPieceIsShared(context, plan, file)) {
    outcome.holes = {{0, plan.fileLength() - 1}};
    return attempt;
  }
  outcome.rebuilt = true;
  outcome.bytes = std::move(file);
  outcome.runs = plan.Runs();
  outcome.holes.clear();
  return attempt;
}

// How many bytes of the file the outcome's holes leave unplaced.
int64_t HoleBytes(const RebuildOutcome& outcome) {
  int64_t bytes = 0;
  for (const ByteRange& hole : outcome.holes) bytes += hole.last - hole.first + 1;
  return bytes;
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

// Keeps the end that checked out. Documents of one maker share their first
// objects, so another's end fits this header's first clusters too: of two
// ends that both check out, the one whose body goes on from the header
// unbroken for longer is this file's own. When neither does (near-identical
// copies), which is cannot be told.
class EndChoice {
 public:
  // own: the end ranked first, whose holes are told when no end checks out.
  // True once the choice cannot change any more.
  bool Offer(RebuildOutcome outcome, bool own) {
    if (!chosen_.rebuilt) {
      if (outcome.rebuilt || own) chosen_ = std::move(outcome);
      return false;
    }
    if (!outcome.rebuilt || outcome.bytes == chosen_.bytes) return false;
    const SectorNumber mine = HeaderRunSectors(chosen_);
    const SectorNumber theirs = HeaderRunSectors(outcome);
    if (mine == theirs) {
      chosen_ = Ambiguous(chosen_.bytes, outcome.bytes);
      return true;
    }
    if (theirs > mine) chosen_ = std::move(outcome);
    return false;
  }
  RebuildOutcome Take() { return std::move(chosen_); }

 private:
  RebuildOutcome chosen_;
};

}  // namespace

RebuildOutcome RebuildPdf(const RebuildContext& context, const SearchBudget& budget) {
  const int64_t start = budget.Taken();
  const std::vector<PairedTrailer> trailers = PairTrailers(context);
  // Only trailers ranked as high as the best are tried: a lower one that
  // checks out would be another document's end grafted onto this header.
  size_t tied = 0;
  while (tied < trailers.size() && tied < kTrailersTried && trailers[tied].inPlace == trailers[0].inPlace) ++tied;
  EndChoice choice;
  // First every end with what its objects place alone: one that needs no
  // search inside a stream is settled at once, before any search runs long.
  std::vector<std::pair<int64_t, size_t>> searchable;  // bytes left to place, end
  std::optional<int64_t> firstCheckedOut;  // the steps taken until an end checked out
  // An end that checked out, even one refused because its header piece is
  // another's too, is what the other ends are then only probed against.
  bool anyCheckedOut = false;
  for (size_t i = 0; i < tied && !budget.Passed(); ++i) {
    Attempt attempt = TryTrailer(context, trailers[i], budget, false);
    if (attempt.searchWanted) searchable.emplace_back(HoleBytes(attempt.outcome), i);
    anyCheckedOut |= attempt.checkedOut;
    if (choice.Offer(std::move(attempt.outcome), i == 0)) return choice.Take();
  }
  if (anyCheckedOut) firstCheckedOut = budget.Taken() - start;
  // The end with the least left to place is searched first: its search is
  // the shortest, and the others then only ask whether they check out as readily.
  std::stable_sort(searchable.begin(), searchable.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t j = 0; j < searchable.size() && !budget.Passed(); ++j) {
    // Each end still to search gets an equal share of the steps left; once one
    // checked out, the others are searched only for another end that checks
    // out as readily (a copy's), which a search that runs long is not.
    const int parts = static_cast<int>(searchable.size() - j);
    const SearchBudget share = firstCheckedOut ? budget.Portion(parts * kSharesOnceOneCheckedOut)
                                                     .Within(std::max(kProbeFloor, *firstCheckedOut * kProbeFactor))
                                               : budget.Portion(parts);
    const size_t end = searchable[j].second;
    Attempt attempt = TryTrailer(context, trailers[end], share, true);
    const bool checkedOut = attempt.checkedOut;
    if (choice.Offer(std::move(attempt.outcome), end == 0)) return choice.Take();
    if (checkedOut && !firstCheckedOut) {
      firstCheckedOut = budget.Taken() - start;
    }
  }
  return choice.Take();
}

}  // namespace quenrift
