#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "rebuild/cluster_plan.h"
#include "rebuild/search_budget.h"
#include "rebuild/deflate_syntax.h"
#include "rebuild/flat_memo.h"
#include "rebuild/flate.h"
#include "rebuild/jpeg_syntax.h"
#include "rebuild/stream_data.h"
#include "rebuild/trailer_pairing.h"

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
// works, a piece with no object header sits inside a Flate stream: the free
// clusters nearest after the run are tried as that piece, followed while the
// stream's syntax holds, until the next run finishes the stream exactly; in a
// JPEG stream, while its coded data decodes.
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
  struct Gap {
    int64_t firstCluster;  // the last cluster of run A
    int64_t firstDelta;
    int64_t firstOffset;   // the last anchor of run A
    int64_t lastCluster;   // the first cluster of run B
    int64_t lastDelta;
    int64_t lastOffset;    // the first anchor of run B
  };
  struct ObjectRef {
    int64_t offset;
    int64_t number;
    int64_t generation;
  };

  // A piece with no object header inside a stream: from file cluster first on
  // it lies at delta.
  struct Piece {
    int64_t first;
    int64_t delta;
  };
  struct Stream {
    int64_t dataStart;
    int64_t dataEnd;
    std::optional<int64_t> inflatedSize;
    int64_t rowLength;  // of its PNG predictor's rows, or 0
  };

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
  bool SearchStreamPiece(const Gap& gap);
  // The Flate stream of the object as the plan now places it.
  std::optional<Stream> FlateStreamOf(const ObjectRef& object);
  // Its DCTDecode stream, or nothing.
  std::optional<Stream> JpegStreamOf(const ObjectRef& object);
  // The stream of the object as the plan now places it when its first filter fits.
  std::optional<Stream> StreamOf(const ObjectRef& object, bool (*filterFits)(const PdfValue& dictionary));

  // The search for pieces inside a JPEG stream (cut_placer_jpeg.cpp). A JPEG
  // has no checksum, and another photo's data coded with the same tables
  // decodes on as well as the stream's own: from each place where a piece may
  // end, the free clusters are tried nearest after it first, as a file system
  // hands them out, each followed while the JPEG decodes, until run B takes
  // it to its end with the objects after it in place. A chain whose pieces
  // lie in the medium's order, nothing nearer having led to one, is taken at
  // once; any other only when the whole search found no second chain with
  // other bytes.
  struct JpegChain {
    std::vector<Piece> pieces;
    int64_t runB;
    std::vector<uint8_t> bytes;  // of the gap
  };
  struct JpegSearch {
    const Stream& stream;
    std::vector<JpegChain> chains;  // that check out, with bytes that differ
    size_t mostPieces = 0;          // in the chains tried now, run A's part and run B counted
    bool cutShort = false;          // by the budget
    bool Done() const { return chains.size() > 1; }
  };
  bool SearchJpeg(const Gap& gap, const Stream& stream);
  // From file cluster next on, where the follower stands at its first byte.
  void ExploreJpeg(const Gap& gap, JpegSearch& search, int64_t next, const JpegFollower& follower,
                   std::vector<Piece>& pieces);
  // The piece as far as the JPEG decodes on its own clusters, then what may
  // follow it from each boundary on the way, the last first; the follower
  // stands after its first cluster.
  // outOfOrder: the piece does not lie after the piece before on the medium;
  // false when it then decodes too briefly to be followed.
  bool FollowJpegPiece(const Gap& gap, JpegSearch& search, const Piece& piece, const JpegFollower& follower,
                       std::vector<Piece>& pieces, bool outOfOrder);
  // Where the piece after the one whose last cluster lies at medium position
  // last is looked for: the free clusters after it, after the medium's end
  // from its start on, or before it; nearest first.
  enum class JpegWay { After, Wrapped, Before };
  std::vector<int64_t> JpegCandidates(int64_t last, JpegWay way) const;
  // Run B from file cluster runB on: kept when the JPEG decodes to its end there
  // and the objects check out.
  void TryJpegRunB(const Gap& gap, JpegSearch& search, int64_t runB, const JpegFollower& follower,
                   const std::vector<Piece>& pieces);
  // Follows work_ on, counting the work in the budget.
  JpegFollower::Status FollowJpeg(JpegFollower& follower, bool final) const;
  // Searches the pieces that follow the first ones (run A's part, and the
  // piece a dictionary runs on into) up to run B.
  bool SearchFrom(const Gap& gap, const Stream& stream, const std::vector<Piece>& first);
  // Tries each free cluster as the start of a new piece at file cluster next,
  // follows it while the stream's syntax holds, and at each place tries to
  // finish with run B or, while there are fewer than most pieces, another piece.
  bool FollowPieces(const Gap& gap, int64_t next, const DeflateSyntax::Place& place, const Stream& stream,
                    std::vector<Piece>& pieces, size_t most);
  bool FinishesWithRunB(const Gap& gap, const std::vector<Piece>& pieces, int64_t runB,
                        const DeflateSyntax::Place& place, const Stream& stream);
  // Decodes run B from file cluster runB on from place to the stream's end, or
  // as far as it goes, and moves place there.
  DeflateSyntax::Status RunBFrom(const Gap& gap, const Stream& stream, int64_t runB, DeflateSyntax::Place& place);
  // True when position lies in one of the pieces, the last ending before file cluster end.
  bool InPieces(const std::vector<Piece>& pieces, int64_t end, int64_t position) const;
  // Sets the clusters of the gap: each piece from its first cluster on (the
  // first is run A's part), run B from runB on; then fills the buffer.
  void Arrange(const Gap& gap, const std::vector<Piece>& pieces, int64_t runB);
  // A single cut: run A before it, run B from it on.
  void Arrange(const Gap& gap, int64_t cut);
  void Clear(const Gap& gap);
  // Reads the gap's clusters into the file as the plan now places them.
  void FillGap(const Gap& gap);
  bool GapIsFree(const Gap& gap) const;
  // The first object in [first, last) that does not check out, or nothing.
  std::optional<ObjectRef> FirstBadObject(int64_t first, int64_t last);
  // True when nothing but white space, comments, whole objects an older
  // revision left, or the start of its section lies between an object's end
  // and the next object.
  bool OnlyFillerBetween(int64_t end, int64_t next) const;
  // The free clusters of the window that hold no object header, trailer or
  // table: where a piece inside a stream may start.
  void CollectPieceStarts();
  // A free cluster on which the stream goes on as file cluster next, and for
  // how many clusters it went on.
  struct Continuation {
    int64_t position;
    int64_t delta;
    int64_t length;
  };
  std::vector<Continuation> Continuations(const DeflateSyntax::Place& place, int64_t next,
                                          const std::vector<Piece>& pieces, const Stream& stream);
  // The stream's bytes of file cluster `cluster` at delta, added to work_;
  // false when some could not be read.
  bool AppendCluster(int64_t cluster, int64_t delta, const Stream& stream);
  DeflateSyntax::Status Resume(DeflateSyntax::Place& place) const;
  int64_t RowPhase(const DeflateSyntax::Place& place) const;
  // Adds file cluster `cluster` at delta to work_ and decodes it from place
  // (Failed when it cannot be read), reusing what the same decode did before.
  DeflateSyntax::Status Follow(int64_t cluster, int64_t delta, const Stream& stream, DeflateSyntax::Place& place);
  // The bits of work_ from place up to bit base, first in the lowest; nothing
  // when there are more than 64 (a block header still being read).
  std::optional<uint64_t> PendingBits(const DeflateSyntax::Place& place, int64_t base) const;
  // Keeps the stream's bytes before file cluster `cluster`.
  void TruncateTo(int64_t cluster, const Stream& stream);
  void CollectUsed(const Gap& gap);

  const RebuildContext& context_;
  const std::map<int64_t, XrefEntry>& entries_;
  ClusterPlan& plan_;
  std::vector<uint8_t>& file_;
  const SearchBudget& outerBudget_;
  const SearchBudget* budget_;  // the share of the search running now
  std::vector<ObjectRef> objects_;  // type-1 entries by offset
  LengthResolver resolver_;
  std::unordered_set<int64_t> used_;  // medium cluster starts outside the gap in work
  std::vector<int64_t> pieceStarts_;
  std::unordered_set<int64_t> uniformStarts_;  // piece starts whose cluster is one byte repeated
  std::unordered_set<int64_t> runBExtension_;
  std::vector<uint8_t> work_;  // the stream's bytes as the search has placed them so far
  int64_t rowLength_ = 0;      // of the searched stream's predictor rows, or 0
  // How run B went on from a place where it begins or after its first
  // cluster: decoding that falls back into step with the stream reaches the
  // same places again and again, with other counts of bytes produced before.
  struct FinishKey {
    int64_t runB;
    bool afterFirst;
    int64_t bit;
    uint64_t pending;  // where run B begins: the bits before it not yet decoded
    int64_t rowPhase;  // where in a predictor's row the output stands
    const void* codes;
    bool inBlock;
    bool lastBlock;
    int64_t storedLeft;
    auto operator<=>(const FinishKey&) const = default;
  };
  struct Finish {
    DeflateSyntax::Status status;
    int64_t bit;
    int64_t producedAfter;
    int64_t need;        // the fewest bytes produced before for which every distance reached as it did
    int64_t producedAt;  // the bytes produced before when it was decoded
    std::shared_ptr<const DeflateSyntax::Codes> codes;  // keeps the key's codes from being freed and their address reused
    // True when a decode from the key's place with produced bytes before goes alike.
    bool Applies(int64_t produced) const;
  };
  std::map<FinishKey, Finish> finishes_;  // where run B would lie on its way back through the gap
  // What decoding one cluster of the medium did from a place: candidates are
  // followed from many places that fall back into step, so the same cluster is
  // decoded from the same place again and again.
  struct StepKey {
    int64_t position;      // the medium byte of the cluster's first stream byte
    int64_t length;        // the cluster's stream bytes
    uint64_t pending;      // the bits before the cluster not yet decoded, first in the lowest
    int64_t pendingCount;
    int64_t rowPhase;      // where in a predictor's row the output stands
    const void* codes;
    bool inBlock;
    bool lastBlock;
    int64_t storedLeft;
    bool operator==(const StepKey&) const = default;
  };
  struct StepKeyHash {
    size_t operator()(const StepKey& key) const;
  };
  struct Step {
    Finish outcome;              // its status and when it applies; bit and bytes produced in after
    DeflateSyntax::Place after;  // bit from the cluster's first stream byte, produced as added
  };
  static constexpr size_t kStepsKept = 1 << 17;  // bounds the memory each memo holds
  FlatMemo<StepKey, Step, StepKeyHash> steps_{kStepsKept};
};

}  // namespace quenrift
