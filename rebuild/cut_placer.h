#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "rebuild/cluster_plan.h"
#include "rebuild/planned_file.h"
#include "rebuild/rebuild_context.h"
#include "rebuild/search_budget.h"
#include "rebuild/stream_piece_search.h"
#include "rebuild/xref_parser.h"

namespace quenrift {

// An anchor whose place was chosen: file offset and delta.
struct PlacedAnchor {
  int64_t fileOffset = 0;
  int64_t delta = 0;
};

// Places the clusters between runs of anchors. Between two runs with
// different deltas, each cluster boundary is tried as the cut and kept when
// the objects in between check out; when several cuts do and differ only
// inside an unfiltered text stream, the one that keeps it text (and XML well
// formed, in an XML stream) is taken. A cut inside a stream no checksum
// checks (an image's JPEG, or raw samples) is taken only where it keeps the
// file's clusters in the order they were handed out. When no single cut
// works, a piece with no object header sits inside a stream, and the search
// for such pieces (StreamPieceSearch) takes the gap.
class CutPlacer {
 public:
  CutPlacer(const RebuildContext& context, const std::map<int64_t, XrefEntry>& entries, ClusterPlan& plan,
            std::vector<uint8_t>& file, const SearchBudget& budget);

  // anchors sorted by file offset, each in its own run or sharing its
  // cluster's delta. Clusters of a gap that cannot be closed stay without a
  // place. Without searchStreams no piece is looked for inside a stream;
  // returns how many gaps wanted such a search.
  size_t PlaceGaps(const std::vector<PlacedAnchor>& anchors, bool searchStreams);

 private:
  // Placed: one cut (or all that check out give the same bytes); Ambiguous:
  // several cuts check out with bytes no check tells apart; NoCut: none does,
  // so a piece with no object header lies inside a stream.
  enum class GapOutcome { Placed, Ambiguous, NoCut };
  GapOutcome PlaceGap(const Gap& gap);
  // The dictionary of the stream whose data the cut lies inside.
  std::optional<PdfValue> StreamAround(const Gap& gap, int64_t cut);
  // True when neither a checksum nor a text check confirms the stream's
  // data, so that nothing but its bytes tells where the clusters on either
  // side of a cut inside it lie.
  static bool RestsOnStreamAlone(const PdfValue& dictionary);
  // True when, with the cut, each cluster of the gap is the first free one
  // after the cluster before it, as a file system hands them out.
  bool KeepsFileOrder(const Gap& gap, int64_t cut);
  // True when every cut gives the same bytes in the gap.
  bool SameBytes(const Gap& gap, const std::vector<int64_t>& cuts);
  // The unfiltered stream the clusters from firstCut to lastCut lie in, when
  // its bytes on either side are text.
  std::optional<StreamSpan> TextStreamAround(const Gap& gap, int64_t firstCut, int64_t lastCut);

  const RebuildContext& context_;
  ClusterPlan& plan_;
  const SearchBudget& budget_;  // of the whole rebuild; each search inside a stream gets a share
  PlannedFile file_;
  StreamPieceSearch pieceSearch_;
};

}  // namespace quenrift
