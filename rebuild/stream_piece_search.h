#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rebuild/deflate_syntax.h"
#include "rebuild/flat_memo.h"
#include "rebuild/jpeg_syntax.h"
#include "rebuild/planned_file.h"
#include "rebuild/searched_stream_bytes.h"

namespace quenrift {

// The search for pieces with no object header inside a stream, for a gap no
// single cut closes: the first object of the gap that does not check out has
// a stream cut by a piece boundary. In a Flate stream, the free clusters
// nearest after the run are tried as the next piece, followed while the
// stream's deflate syntax holds, until run B finishes the stream exactly and
// it inflates with its checksum; what decoding one cluster from one place did
// is kept, since candidates fall back into step and meet the same places
// again and again. In a JPEG stream, pieces are followed while the coded data
// decodes. When the object's dictionary itself runs on into a piece of its
// own, the free cluster that completes it is looked for, and the stream's
// pieces from there. The search counts its work in the file's budget and
// gives up when it is spent.
class StreamPieceSearch {
 public:
  explicit StreamPieceSearch(PlannedFile& file);

  // Places the gap's clusters and returns true when the search finds pieces
  // with which its objects check out; false leaves them to be cleared.
  bool Search(const Gap& gap);

 private:
  struct Stream {
    int64_t dataStart;
    int64_t dataEnd;
    std::optional<int64_t> inflatedSize;
    int64_t rowLength;  // of its PNG predictor's rows, or 0
    // An RC4-encrypted stream's key stream, or an AES-encrypted one's key;
    // neither for a stream in the clear.
    std::shared_ptr<const std::vector<uint8_t>> keyStream;
    std::vector<uint8_t> aesKey;
    bool ascii85;  // its deflate data is written as ASCII base-85 text
  };
  const SearchBudget& budget() const { return file_.budget(); }
  // The Flate stream of the object as the plan now places it.
  std::optional<Stream> FlateStreamOf(const ObjectRef& object);
  // Its DCTDecode stream, or nothing.
  std::optional<Stream> JpegStreamOf(const ObjectRef& object);
  // The stream of the object as the plan now places it when its first filter
  // fits, and it lies in the clear or its key is known.
  std::optional<Stream> StreamOf(const ObjectRef& object, bool (*filterFits)(const PdfValue& dictionary));

  // The search for pieces inside a JPEG stream (stream_piece_search_jpeg.cpp). A JPEG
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
  // The search inside a Flate stream (stream_piece_search.cpp).
  // Searches the pieces that follow the first ones (run A's part, and the
  // piece a dictionary runs on into) up to run B.
  bool SearchFrom(const Gap& gap, const Stream& stream, const std::vector<Piece>& first);
  // Tries each free cluster as the start of a new piece at file cluster next,
  // follows it while the stream's syntax holds, and at each place tries to
  // finish with run B or, while there are fewer than most pieces, another piece.
  bool FollowPieces(const Gap& gap, int64_t next, const DeflateSyntax::Place& place, const Stream& stream,
                    std::vector<Piece>& pieces, size_t most);
  // True when the stream's syntax ended exactly where its data does.
  static bool EndsWithData(const DeflateSyntax::Place& place, const Stream& stream);
  bool FinishesWithRunB(const Gap& gap, const std::vector<Piece>& pieces, int64_t runB,
                        const DeflateSyntax::Place& place, const Stream& stream);
  // Decodes run B from file cluster runB on from place to the stream's end, or
  // as far as it goes, and moves place there.
  DeflateSyntax::Status RunBFrom(const Gap& gap, const Stream& stream, int64_t runB, DeflateSyntax::Place& place);
  // True when position lies in one of the pieces, the last ending before file cluster end.
  bool InPieces(const std::vector<Piece>& pieces, int64_t end, int64_t position) const;
  // The free clusters of the window that hold no object header, trailer or
  // table: where a piece inside a stream may start.
  void CollectPieceStarts();
  // True when the cluster at position is one byte over and over; read when
  // first asked, as few of the piece starts ever are.
  bool IsUniform(int64_t position);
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

  PlannedFile& file_;
  const RebuildContext& context_;
  ClusterPlan& plan_;
  std::vector<int64_t> pieceStarts_;
  std::unordered_map<int64_t, bool> uniform_;  // whether the cluster at a position is one byte repeated
  std::unordered_set<int64_t> runBExtension_;
  // The stream's bytes as the search has placed them so far. Of an AES
  // stream the step and finish memos keep nothing: what a cluster decrypts to
  // hangs on the cipher block before it, which another piece may hold.
  SearchedStreamBytes work_;
  std::vector<uint8_t> read_;  // one cluster as read from the medium
  // Starts work_ afresh for the stream.
  void BeginWork(const Stream& stream);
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
    int64_t keyOffset;     // where in an encrypted stream they lie, which decides their key bytes; else 0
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
