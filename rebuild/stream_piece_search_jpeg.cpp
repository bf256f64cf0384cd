#include <algorithm>

#include "rebuild/stream_piece_search.h"

namespace quenrift {
namespace {

// Bytes that are not a stream's own seldom decode on for long, and each
// piece tried is another chance for such bytes to pass: a piece may end only
// at the last few cluster boundaries before its decoding broke, only the
// free clusters nearest after the piece before that decode on are followed,
// and chains of fewer pieces are tried before longer ones, up to a bound.
constexpr size_t kJpegEndsKept = 2;
constexpr size_t kJpegContinuationsFollowed = 2;
constexpr size_t kMostJpegPieces = 6;
// How many free clusters after the piece before are tried as the next piece:
// "nearest" has a reach, or every place a chain may take would try them all.
constexpr int64_t kJpegReach = 4096;
// Pieces out of the medium's order: the free clusters before the piece
// before are tried too, nearest first within a shorter reach, and such a
// piece (or one past the medium's end, from its start) is kept only where the
// JPEG decodes on it for this many bytes at least: foreign data coded alike
// seldom keeps in step for so long.
constexpr int64_t kJpegBackReach = 1024;
constexpr int64_t kLeastBackwardPieceBytes = 4096;

// The last few of the places where a piece may end, the last first.
template <typename Ends>
auto LastEnds(const Ends& ends) {
  return std::vector(ends.rbegin(), ends.rbegin() + static_cast<std::ptrdiff_t>(std::min(ends.size(), kJpegEndsKept)));
}

}  // namespace

JpegFollower::Status StreamPieceSearch::FollowJpeg(JpegFollower& follower, bool final) const {
  const size_t from = follower.Resumed();
  const int64_t copied = follower.CopiedBytes();
  const JpegFollower::Status status = follower.Follow(work_.clear(), final);
  const size_t to = status == JpegFollower::Status::Bad ? follower.BadAt() : follower.Resumed();
  budget().Step();
  budget().Charge(static_cast<int64_t>(to > from ? to - from : 0));
  budget().Charge((follower.CopiedBytes() - copied) / SearchBudget::kCopiesPerCheck);
  return status;
}

bool StreamPieceSearch::SearchJpeg(const Gap& gap, const Stream& stream) {
  const int64_t firstDataCluster = plan_.ClusterOf(stream.dataStart);
  if (firstDataCluster >= gap.lastCluster || stream.dataEnd > plan_.fileLength()) return false;
  JpegSearch search{stream, {}, 0, false};
  JpegFollower follower(static_cast<size_t>(stream.dataEnd - stream.dataStart));
  // Run A's part as far as the JPEG decodes on it: the next piece may begin
  // at any cluster boundary on the way.
  std::vector<std::pair<int64_t, JpegFollower>> ends;
  BeginWork(stream);
  for (int64_t k = firstDataCluster; k < gap.lastCluster && plan_.ClusterBegin(k) < stream.dataEnd; ++k) {
    const std::optional<int64_t> delta = k <= gap.firstCluster ? plan_.delta(k) : gap.firstDelta;
    if (!delta || !AppendCluster(k, *delta, stream)) break;
    const JpegFollower::Status status = FollowJpeg(follower, false);
    if (status == JpegFollower::Status::NotJudged) return false;
    if (status != JpegFollower::Status::NeedsMore) break;
    if (k >= gap.firstCluster) ends.emplace_back(k + 1, follower);
  }
  const SearchedStreamBytes runA = work_;
  std::vector<Piece> pieces = {{gap.firstCluster + 1, gap.firstDelta}};
  for (search.mostPieces = 2; search.mostPieces <= kMostJpegPieces && search.chains.empty() && !search.cutShort;
       ++search.mostPieces) {
    for (const auto& [end, place] : LastEnds(ends)) {
      work_ = runA;
      TruncateTo(end, stream);
      ExploreJpeg(gap, search, end, place, pieces);
    }
  }
  // Two chains that decode to the end with different bytes: nothing tells
  // which is the file's.
  if (search.chains.size() != 1 || search.cutShort) return false;
  file_.Arrange(gap, search.chains.front().pieces, search.chains.front().runB);
  return true;
}

void StreamPieceSearch::ExploreJpeg(const Gap& gap, JpegSearch& search, int64_t next, const JpegFollower& follower,
                            std::vector<Piece>& pieces) {
  if (search.Done()) return;
  TryJpegRunB(gap, search, next, follower, pieces);
  const Stream& stream = search.stream;
  if (search.Done() || next >= gap.lastCluster || plan_.ClusterBegin(next) >= stream.dataEnd ||
      pieces.size() + 2 > search.mostPieces) {
    return;
  }
  // The free clusters after the piece before, nearest first, as a file
  // system hands them out; then, past the end, those from the start on; then
  // those before it, as a file whose pieces were moved or written out of
  // order leaves them. The piece before going on is one of its own later
  // ends, tried apart.
  const int64_t last = context_.grid.StartOf(plan_.MediumPosition(next - 1, pieces.back().delta));
  for (const JpegWay way : {JpegWay::After, JpegWay::Wrapped, JpegWay::Before}) {
    size_t followed = 0;
    for (const int64_t position : JpegCandidates(last, way)) {
      if (search.Done()) return;
      if (budget().Passed()) {
        search.cutShort = true;
        return;
      }
      // A cluster of one byte over and over decodes as one short code again
      // and again; no coded image holds one.
      if (IsUniform(position) || InPieces(pieces, next, position)) continue;
      const Piece piece{next, position - plan_.header() - plan_.ClusterBegin(next)};
      TruncateTo(next, stream);
      if (!AppendCluster(next, piece.delta, stream)) continue;
      JpegFollower probe = follower;
      if (FollowJpeg(probe, false) != JpegFollower::Status::NeedsMore) continue;
      // Out of order, a cluster that decodes too briefly is not counted:
      // the nearest before a piece are often the last of its own, which
      // decode out of step for a while.
      if (FollowJpegPiece(gap, search, piece, probe, pieces, way != JpegWay::After) &&
          ++followed == kJpegContinuationsFollowed) {
        break;
      }
    }
  }
}

std::vector<int64_t> StreamPieceSearch::JpegCandidates(int64_t last, JpegWay way) const {
  std::vector<int64_t> candidates;
  // The cluster right after is the piece before going on.
  const auto after = std::upper_bound(pieceStarts_.begin(), pieceStarts_.end(), last + context_.grid.unit);
  const auto reach = static_cast<size_t>(way == JpegWay::Before ? kJpegBackReach : kJpegReach);
  switch (way) {
    case JpegWay::After:
      for (auto it = after; it != pieceStarts_.end() && candidates.size() < reach; ++it) candidates.push_back(*it);
      break;
    case JpegWay::Wrapped:
      // Only where the window holds the whole medium are its first clusters
      // the ones a file system hands out after its last, and only when the
      // clusters after the piece before ran out within the reach.
      if (context_.windowFirst != 0 || context_.windowLast != context_.reader.size() ||
          pieceStarts_.end() - after >= static_cast<std::ptrdiff_t>(reach)) {
        break;
      }
      for (auto it = pieceStarts_.begin(); it != after && *it < last && candidates.size() < reach; ++it) {
        candidates.push_back(*it);
      }
      break;
    case JpegWay::Before:
      for (auto it = std::make_reverse_iterator(after); it != pieceStarts_.rend() && candidates.size() < reach; ++it) {
        if (*it < last) candidates.push_back(*it);
      }
      break;
  }
  return candidates;
}

bool StreamPieceSearch::FollowJpegPiece(const Gap& gap, JpegSearch& search, const Piece& piece, const JpegFollower& follower,
                                std::vector<Piece>& pieces, bool outOfOrder) {
  const Stream& stream = search.stream;
  std::vector<std::pair<int64_t, JpegFollower>> ends;
  JpegFollower followed = follower;
  for (int64_t end = piece.first + 1;; ++end) {
    ends.emplace_back(end, followed);
    if (end >= gap.lastCluster || plan_.ClusterBegin(end) >= stream.dataEnd) break;
    const int64_t position = plan_.MediumPosition(end, piece.delta);
    if (position >= context_.reader.size() || file_.IsUsed(context_.grid.StartOf(position)) ||
        !ClusterIsFree(context_.claims, context_.grid, position, context_.reader.size()) ||
        InPieces(pieces, piece.first, position) || !AppendCluster(end, piece.delta, stream) ||
        FollowJpeg(followed, false) != JpegFollower::Status::NeedsMore) {
      break;
    }
  }
  if (outOfOrder) {
    std::erase_if(ends, [&](const auto& end) {
      return plan_.ClusterBegin(end.first) - plan_.ClusterBegin(piece.first) < kLeastBackwardPieceBytes;
    });
    if (ends.empty()) return false;
  }
  pieces.push_back(piece);
  for (const auto& [end, place] : LastEnds(ends)) {
    TruncateTo(end, stream);
    ExploreJpeg(gap, search, end, place, pieces);
  }
  pieces.pop_back();
  return true;
}

void StreamPieceSearch::TryJpegRunB(const Gap& gap, JpegSearch& search, int64_t runB, const JpegFollower& follower,
                            const std::vector<Piece>& pieces) {
  const Stream& stream = search.stream;
  if (runB > gap.lastCluster) return;
  TruncateTo(runB, stream);
  bool read = true;
  for (int64_t k = runB; read && plan_.ClusterBegin(k) < stream.dataEnd; ++k) read = AppendCluster(k, gap.lastDelta, stream);
  JpegFollower probe = follower;
  const bool decodes = read && FollowJpeg(probe, true) == JpegFollower::Status::Good;
  TruncateTo(runB, stream);
  if (!decodes) return;
  file_.Arrange(gap, pieces, runB);
  if (!file_.GapIsFree(gap) || file_.FirstBadObject(gap.firstOffset, gap.lastOffset)) return;
  const auto from = static_cast<std::ptrdiff_t>(plan_.ClusterBegin(gap.firstCluster + 1));
  const auto to = static_cast<std::ptrdiff_t>(plan_.ClusterBegin(gap.lastCluster));
  JpegChain chain{pieces, runB, std::vector<uint8_t>(file_.bytes().begin() + from, file_.bytes().begin() + to)};
  // Another chain with the same bytes makes the same file.
  for (const JpegChain& found : search.chains) {
    if (found.bytes == chain.bytes) return;
  }
  search.chains.push_back(std::move(chain));
}

}  // namespace quenrift
