/*
 * Works out which displacement on the medium each part of a fragmented PDF has. CollectAnchors
 * lists file offsets with the deltas at which matching objects were found, and ChooseDeltas picks
 * one path through those deltas by dynamic programming, going forward over the anchors for costs
 * and backward for the choice. The anchors must stay sorted by file offset, since each is weighed
 * against the one before it.
 */
#include "rebuild/offset_map.h"

#include <algorithm>
#include <limits>
#include <map>

namespace quenrift {
namespace {

// Deltas beyond the most frequent ones are dropped: a real document has a
// handful of pieces, and the search stays linear in the anchors.
constexpr size_t kMaxStates = 256;
// One stray anchor between two others is left unexplained, as 1.5 is less than the 2 for leaving
// and coming back. Two strays in a row would cost 3, so there the path switches.
constexpr double kChangeCost = 1.0;
constexpr double kUnexplainedCost = 1.5;
// Adding to infinity leaves it infinite, so a path that misses a fixed anchor can never win
// against a possible one.
constexpr double kImpossible = std::numeric_limits<double>::infinity();

struct Cost {
  double main = kImpossible;
  double tie = 0;
  // tie counts only when main is equal. Sums of 1 and 1.5 are exact in a double, so comparing them
  // with != is reliable.
  bool operator<(const Cost& other) const { return main != other.main ? main < other.main : tie < other.tie; }
};

std::vector<int64_t> States(const std::vector<Anchor>& anchors) {
  std::map<int64_t, int64_t> counts;
  std::vector<int64_t> states;
  for (const Anchor& anchor : anchors) {
    for (int64_t delta : anchor.deltas) {
      ++counts[delta];
      // Fixed deltas go in ahead of the limit below: dropping one would leave its anchor
      // impossible in every state.
      if (anchor.fixed) states.push_back(delta);
    }
  }
  std::vector<std::pair<int64_t, int64_t>> byCount;
  // Negated counts sort the most frequent first, and equal counts by smaller delta: 4096 seen 5
  // times comes before 0 seen 3 times.
  for (const auto& [delta, count] : counts) byCount.emplace_back(-count, delta);
  std::sort(byCount.begin(), byCount.end());
  for (const auto& [count, delta] : byCount) {
    if (states.size() >= kMaxStates) break;
    states.push_back(delta);
  }
  std::sort(states.begin(), states.end());
  states.erase(std::unique(states.begin(), states.end()), states.end());
  return states;
}

}  // namespace

std::vector<Anchor> CollectAnchors(const RebuildContext& context, const PairedTrailer& trailer) {
  // The map merges entries that share an offset and yields the anchors in ascending order.
  std::map<int64_t, Anchor> byOffset;
  for (const FixedAnchor& fixed : trailer.fixed) {
    Anchor& anchor = byOffset[fixed.fileOffset];
    anchor.fileOffset = fixed.fileOffset;
    anchor.fixed = true;
    anchor.deltas = {fixed.delta};
  }
  for (const auto& [number, entry] : trailer.entries) {
    const std::optional<int64_t> offset = entry.offset();
    if (!offset || *offset <= 0 || *offset >= trailer.fileLength) continue;
    // A fixed anchor keeps its single delta; objects found for the same offset must not add
    // others.
    if (byOffset.count(*offset) != 0 && byOffset[*offset].fixed) continue;
    // The anchor is made before any copy is accepted. With no deltas it costs 1.5 on every path
    // and gets no choice.
    Anchor& anchor = byOffset[*offset];
    anchor.fileOffset = *offset;
    for (int64_t position : context.index.ObjectsNamed(number, entry.generation())) {
      if (position < context.windowFirst || position >= context.windowLast) continue;
      // Pieces of a file move by whole clusters. With 4096-byte clusters, header 8192 and offset
      // 5000, a copy at 17288 gives delta 4096 and passes; one at 17290 gives 4098 and does not.
      if (!context.grid.WholeClusters(position - context.header - *offset)) continue;
      if (!ClusterIsFree(context.claims, context.grid, position, context.reader.size())) continue;
      // Where another PDF's own object of this offset lies, unbroken after
      // its header: documents of one maker share the offsets of their first
      // objects, and that one is the other's.
      if (context.IsOtherHeader(position - *offset)) continue;
      anchor.deltas.push_back(position - context.header - *offset);
    }
  }
  std::vector<Anchor> anchors;
  for (auto& [offset, anchor] : byOffset) anchors.push_back(std::move(anchor));
  return anchors;
}

std::vector<std::optional<int64_t>> ChooseDeltas(const std::vector<Anchor>& anchors, const ClusterPlan& plan) {
  const std::vector<int64_t> states = States(anchors);
  const size_t count = states.size();
  std::vector<std::optional<int64_t>> chosen(anchors.size());
  if (count == 0 || anchors.empty()) return chosen;
  const double unit = static_cast<double>(plan.unit());

  auto emission = [&](const Anchor& anchor, int64_t delta) {
    const bool explains = std::find(anchor.deltas.begin(), anchor.deltas.end(), delta) != anchor.deltas.end();
    if (explains) return 0.0;
    return anchor.fixed ? kImpossible : kUnexplainedCost;
  };

  std::vector<Cost> cost(count);
  // from[i][s] is the state at anchor i - 1 on the cheapest path to s at anchor i. Row 0 has no
  // meaning.
  std::vector<std::vector<uint16_t>> from(anchors.size(), std::vector<uint16_t>(count));
  for (size_t s = 0; s < count; ++s) cost[s].main = emission(anchors[0], states[s]);
  for (size_t i = 1; i < anchors.size(); ++i) {
    // A cluster is stored in one piece, so anchors within it must share a delta.
    const bool mayChange = plan.ClusterOf(anchors[i].fileOffset) != plan.ClusterOf(anchors[i - 1].fileOffset);
    // The few cheapest states are where a change comes from.
    std::vector<size_t> order(count);
    for (size_t s = 0; s < count; ++s) order[s] = s;
    // A change costs the same from every state, so the lowest main is found among these even when
    // s itself is skipped.
    const size_t best = std::min<size_t>(4, count);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(best), order.end(),
                      [&](size_t a, size_t b) { return cost[a] < cost[b]; });
    std::vector<Cost> next(count);
    for (size_t s = 0; s < count; ++s) {
      Cost stay = cost[s];
      uint16_t previous = static_cast<uint16_t>(s);
      if (mayChange) {
        for (size_t b = 0; b < best; ++b) {
          const size_t p = order[b];
          if (p == s) continue;
          const Cost change{cost[p].main + kChangeCost,
                            cost[p].tie + static_cast<double>(std::llabs(states[s] - states[p])) / unit};
          if (change < stay) {
            stay = change;
            previous = static_cast<uint16_t>(p);
          }
        }
      }
      stay.main += emission(anchors[i], states[s]);
      next[s] = stay;
      from[i][s] = previous;
    }
    cost = std::move(next);
  }
  size_t state = static_cast<size_t>(std::min_element(cost.begin(), cost.end()) - cost.begin());
  // Fixed anchors can contradict each other, for example two in one cluster with different deltas;
  // then nothing is chosen.
  if (cost[state].main == kImpossible) return chosen;
  for (size_t i = anchors.size(); i-- > 0;) {
    // The path has a delta at every anchor, but it is reported only where an object was found at
    // it.
    if (emission(anchors[i], states[state]) == 0.0) chosen[i] = states[state];
    state = from[i][state];
  }
  return chosen;
}

}  // namespace quenrift
