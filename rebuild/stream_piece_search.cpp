#include "rebuild/stream_piece_search.h"

#include <algorithm>
#include <limits>

#include "rebuild/flate.h"
#include "rebuild/pdf_check.h"
#include "rebuild/pdf_ciphers.h"

namespace quenrift {
namespace {

// Of the free clusters on which the stream goes on, how many are followed as the
// next piece (nearest first); the last few places each piece may end; and a
// bound on how many pieces one stream is split into.
constexpr size_t kContinuationsKept = 48;
constexpr size_t kPieceEndsKept = 8;
constexpr size_t kMaxPieces = 5;  // run A's part and four more

// The fewest bytes produced at a place from which a decode that met matches
// with the given slack goes alike.
int64_t Need(int64_t producedAt, int64_t slack) {
  return slack == DeflateSyntax::kNoMatch ? std::numeric_limits<int64_t>::min() : producedAt - slack;
}

}  // namespace

StreamPieceSearch::StreamPieceSearch(PlannedFile& file)
    : file_(file), context_(file.context()), plan_(file.plan()) {}

bool StreamPieceSearch::Search(const Gap& gap) {
  file_.CollectUsed(gap);
  file_.Arrange(gap, gap.lastCluster);
  const std::optional<ObjectRef> bad = file_.FirstBadObject(gap.firstOffset, gap.lastOffset);
  if (!bad) return false;
  CollectPieceStarts();
  const std::vector<Piece> runA = {{gap.firstCluster + 1, gap.firstDelta}};
  if (const std::optional<Stream> stream = FlateStreamOf(*bad)) return SearchFrom(gap, *stream, runA);
  if (const std::optional<Stream> stream = JpegStreamOf(*bad)) return SearchJpeg(gap, *stream);
  // The object's dictionary runs on into a piece of its own: it is the free
  // cluster that completes the dictionary with "stream" after it, and with a
  // length that ends the data just before the next object. (Documents of one
  // maker end their image dictionaries alike, lengths aside.)
  const int64_t cut = plan_.ClusterOf(bad->offset) + 1;
  if (cut <= gap.firstCluster || cut >= gap.lastCluster) return false;
  const std::optional<ObjectRef> next = file_.ObjectAfter(bad->offset);
  constexpr int64_t kMostAfterData = 64;  // "endstream", "endobj" and the white space between
  for (const int64_t position : pieceStarts_) {
    if (budget().Passed()) return false;
    std::vector<Piece> pieces = runA;
    pieces.push_back({cut, position - plan_.header() - plan_.ClusterBegin(cut)});
    file_.Arrange(gap, pieces, gap.lastCluster);
    const std::optional<Stream> stream = FlateStreamOf(*bad);
    if (!stream || (next && (next->offset < stream->dataEnd ||
                                                next->offset > stream->dataEnd + kMostAfterData))) {
      continue;
    }
    if (SearchFrom(gap, *stream, pieces)) return true;
  }
  return false;
}

void StreamPieceSearch::CollectPieceStarts() {
  pieceStarts_.clear();
  const int64_t unit = context_.grid.unit;
  budget().Charge((context_.windowLast - context_.windowFirst) / SearchBudget::kCopiesPerCheck);
  for (int64_t position = context_.grid.StartOf(context_.windowFirst + unit - 1); position + unit <= context_.windowLast;
       position += unit) {
    // A piece inside a stream holds no object header, trailer or table.
    const int64_t end = position + unit;
    if (file_.IsUsed(position) || !ClusterIsFree(context_.claims, context_.grid, position, context_.reader.size()) ||
        !context_.index.ObjectsIn(position, end).empty() || !context_.index.TrailersIn(position, end).empty() ||
        !context_.index.XrefKeywordsIn(position, end).empty()) {
      continue;
    }
    pieceStarts_.push_back(position);
  }
}

bool StreamPieceSearch::IsUniform(int64_t position) {
  const auto known = uniform_.find(position);
  if (known != uniform_.end()) return known->second;
  std::vector<uint8_t> bytes(static_cast<size_t>(context_.grid.unit));
  context_.reader.ReadInto(bytes.data(), position, context_.grid.unit);  // an unreadable sector reads as zeros
  const bool uniform = std::all_of(bytes.begin(), bytes.end(), [&](uint8_t c) { return c == bytes.front(); });
  uniform_.emplace(position, uniform);
  return uniform;
}

bool StreamPieceSearch::AppendCluster(int64_t cluster, int64_t delta, const Stream& stream) {
  const int64_t first = std::max(stream.dataStart, plan_.ClusterBegin(cluster));
  const int64_t last = std::min(stream.dataEnd, plan_.ClusterEnd(cluster));
  if (first >= last) return true;
  read_.resize(static_cast<size_t>(last - first));
  return context_.reader.ReadInto(read_.data(), plan_.header() + first + delta, last - first) && work_.Append(read_);
}

void StreamPieceSearch::BeginWork(const Stream& stream) {
  if (stream.ascii85) {
    work_.Ascii85Text();
  } else if (stream.keyStream) {
    work_.KeyStream(stream.keyStream);
  } else if (!stream.aesKey.empty()) {
    work_.AesKey(stream.aesKey);
  } else {
    work_.InClear();
  }
}

DeflateSyntax::Status StreamPieceSearch::Resume(DeflateSyntax::Place& place) const {
  // Most bytes tried are not the stream and fail within a few symbols: a
  // decode counts one step (it may build a block's codes) and what it decoded.
  const int64_t from = place.bit;
  const DeflateSyntax::Status status = DeflateSyntax::Run(place, work_.clear(), rowLength_);
  budget().Step();
  budget().Charge((place.bit - from) / 8);
  return status;
}

int64_t StreamPieceSearch::RowPhase(const DeflateSyntax::Place& place) const {
  return rowLength_ == 0 ? 0 : place.produced % rowLength_;
}

std::optional<uint64_t> StreamPieceSearch::PendingBits(const DeflateSyntax::Place& place, int64_t base) const {
  const int64_t count = base - place.bit;
  // Bits of an AES stream or of ASCII base-85 text lie elsewhere in work_
  // than its stored bytes.
  if (!work_.OneToOne() || count < 0 || count > 64 || base > 8 * work_.placed()) return std::nullopt;
  const ByteView clear = work_.clear();
  uint64_t pending = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t bit = place.bit + i;
    pending |= static_cast<uint64_t>((clear[static_cast<size_t>(bit >> 3)] >> (bit & 7)) & 1) << i;
  }
  return pending;
}

size_t StreamPieceSearch::StepKeyHash::operator()(const StepKey& key) const {
  // Each part is folded in with one multiply; the splitmix64 finaliser then
  // spreads every part over the low bits, which choose the slot.
  uint64_t hash = 0;
  for (const uint64_t part : {static_cast<uint64_t>(key.position), static_cast<uint64_t>(key.length),
                              static_cast<uint64_t>(key.keyOffset), key.pending,
                              static_cast<uint64_t>(key.pendingCount), static_cast<uint64_t>(key.rowPhase),
                              reinterpret_cast<uint64_t>(key.codes),
                              static_cast<uint64_t>(key.inBlock) | static_cast<uint64_t>(key.lastBlock) << 1,
                              static_cast<uint64_t>(key.storedLeft)}) {
    hash = (hash ^ part) * 0x9e3779b97f4a7c15ULL;
    hash ^= hash >> 32;
  }
  hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ULL;
  hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<size_t>(hash ^ (hash >> 31));
}

DeflateSyntax::Status StreamPieceSearch::Follow(int64_t cluster, int64_t delta, const Stream& stream,
                                        DeflateSyntax::Place& place) {
  const int64_t first = std::max(stream.dataStart, plan_.ClusterBegin(cluster));
  const int64_t length = std::min(stream.dataEnd, plan_.ClusterEnd(cluster)) - first;
  const int64_t base = 8 * (first - stream.dataStart);
  const std::optional<uint64_t> pending = PendingBits(place, base);
  if (!AppendCluster(cluster, delta, stream)) return DeflateSyntax::Status::Failed;
  if (!place.headerRead || length <= 0 || !pending) return Resume(place);
  const int64_t keyOffset = stream.keyStream ? first - stream.dataStart : 0;
  const StepKey key{plan_.header() + first + delta, length,          keyOffset,     *pending,
                    base - place.bit,               RowPhase(place), place.codes.get(), place.inBlock,
                    place.lastBlock,                place.storedLeft};
  const int64_t produced = place.produced;
  if (const Step* known = steps_.Find(key); known && known->outcome.Applies(produced)) {
    place = known->after;
    place.bit += base;
    place.produced += produced;
    return known->outcome.status;
  }
  const std::shared_ptr<const DeflateSyntax::Codes> codes = place.codes;
  place.slack = DeflateSyntax::kNoMatch;
  const DeflateSyntax::Status status = Resume(place);
  Step& step = steps_[key];
  step.outcome = {status, 0, 0, Need(produced, place.slack), produced, codes};
  step.after = place;
  step.after.bit -= base;
  step.after.produced -= produced;
  return status;
}

void StreamPieceSearch::TruncateTo(int64_t cluster, const Stream& stream) {
  work_.KeepPlaced(plan_.ClusterBegin(cluster) - stream.dataStart);
}

std::vector<StreamPieceSearch::Continuation> StreamPieceSearch::Continuations(const DeflateSyntax::Place& place, int64_t next,
                                                              const std::vector<Piece>& pieces, const Stream& stream) {
  std::vector<Continuation> found;
  for (int64_t position : pieceStarts_) {
    if (budget().Passed()) break;
    if (InPieces(pieces, next, position)) continue;
    TruncateTo(next, stream);
    DeflateSyntax::Place probe = place;
    const int64_t delta = position - plan_.header() - plan_.ClusterBegin(next);
    if (Follow(next, delta, stream, probe) == DeflateSyntax::Status::Failed) continue;
    found.push_back({position, delta, 1});
  }
  TruncateTo(next, stream);
  return found;
}

std::optional<StreamPieceSearch::Stream> StreamPieceSearch::FlateStreamOf(const ObjectRef& object) {
  return StreamOf(object, IsFlateData);
}

std::optional<StreamPieceSearch::Stream> StreamPieceSearch::JpegStreamOf(const ObjectRef& object) {
  return StreamOf(object, [](const PdfValue& dictionary) { return FirstFilterIs(dictionary, "DCTDecode"); });
}

std::optional<StreamPieceSearch::Stream> StreamPieceSearch::StreamOf(const ObjectRef& object,
                                                     bool (*filterFits)(const PdfValue& dictionary)) {
  PdfLexer lexer(file_.bytes(), object.offset);
  if (!TakeObjectHeader(lexer)) return std::nullopt;
  const std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary || !filterFits(*dictionary)) {
    return std::nullopt;
  }
  const std::optional<int64_t> dataStart = StreamDataStart(file_.bytes(), lexer.pos());
  const std::optional<int64_t> length = StreamLength(*dictionary, &file_.resolver());
  if (!dataStart || !length) return std::nullopt;
  Stream stream{*dataStart, *dataStart + *length, InflatedImageSize(*dictionary), PngRowLength(*dictionary).value_or(0),
                nullptr, {}, FirstFilterIs(*dictionary, "ASCII85Decode")};
  const PdfSecurity* security = context_.security;
  if (security == nullptr || security->encryption == PdfEncryption::None) return stream;
  // Text and a cipher both between the stored bytes and the deflate data are
  // not followed.
  if (stream.ascii85) return std::nullopt;
  const PdfDecryption* decryption = security->decryption ? &*security->decryption : nullptr;
  if (decryption != nullptr && !decryption->EncryptsStream(*dictionary)) return stream;
  if (decryption == nullptr || stream.dataEnd > plan_.fileLength()) return std::nullopt;
  const PdfCipher cipher = decryption->streamCipher();
  std::optional<std::vector<uint8_t>> key = decryption->ObjectKey(cipher, object.number, object.generation);
  if (!key) return std::nullopt;
  if (cipher == PdfCipher::Aes) {
    // A JPEG is followed on its bytes as they come, which AES holds back.
    if (!FirstFilterIsFlate(*dictionary)) return std::nullopt;
    stream.aesKey = std::move(*key);
    return stream;
  }
  // RC4 encrypts byte by byte: the key stream at a byte's own offset decrypts it.
  std::optional<std::vector<uint8_t>> keyStream = Rc4(*key, std::vector<uint8_t>(static_cast<size_t>(*length)));
  if (!keyStream) return std::nullopt;
  stream.keyStream = std::make_shared<const std::vector<uint8_t>>(std::move(*keyStream));
  return stream;
}

bool StreamPieceSearch::SearchFrom(const Gap& gap, const Stream& stream, const std::vector<Piece>& first) {
  const int64_t firstDataCluster = plan_.ClusterOf(stream.dataStart);
  if (firstDataCluster >= gap.lastCluster || stream.dataEnd > plan_.fileLength() || !plan_.delta(firstDataCluster)) {
    return false;
  }
  finishes_.clear();
  steps_.Clear();
  rowLength_ = stream.rowLength;
  runBExtension_.clear();
  for (int64_t k = gap.firstCluster + 1; k < gap.lastCluster; ++k) {
    runBExtension_.insert(context_.grid.StartOf(plan_.MediumPosition(k, gap.lastDelta)));
  }
  // The places where the first pieces may end: from each cluster boundary on
  // while the stream's syntax holds on the last one's own clusters. Run A's
  // part alone was tried as a single cut; a piece after it may reach run B
  // by itself.
  BeginWork(stream);
  DeflateSyntax::Place place;
  std::vector<std::pair<int64_t, DeflateSyntax::Place>> ends;
  if (!AppendCluster(firstDataCluster, *plan_.delta(firstDataCluster), stream) ||
      Resume(place) == DeflateSyntax::Status::Failed) {
    return false;
  }
  for (int64_t k = firstDataCluster + 1; k < gap.lastCluster && plan_.ClusterBegin(k) < stream.dataEnd; ++k) {
    ends.emplace_back(k, place);
    if (first.size() > 1 && FinishesWithRunB(gap, first, k, place, stream)) return true;
    if (Follow(k, first.back().delta, stream, place) != DeflateSyntax::Status::NeedsMore) break;
  }
  // Fewer pieces are tried everywhere before more: each added piece
  // multiplies the search.
  const SearchedStreamBytes firstBytes = work_;
  for (size_t most = first.size() + 1; most <= kMaxPieces; ++most) {
    std::vector<Piece> pieces = first;
    for (size_t i = 0; i < ends.size() && !budget().Passed(); ++i) {
      // The last end first, then the first, and on inwards from both sides.
      const auto& [end, place] = ends[i % 2 == 0 ? ends.size() - 1 - i / 2 : i / 2];
      work_ = firstBytes;
      TruncateTo(end, stream);
      if (FollowPieces(gap, end, place, stream, pieces, most)) return true;
    }
  }
  return false;
}

bool StreamPieceSearch::FollowPieces(const Gap& gap, int64_t next, const DeflateSyntax::Place& place, const Stream& stream,
                             std::vector<Piece>& pieces, size_t most) {
  const int64_t after = plan_.MediumPosition(next - 1, pieces.back().delta) + context_.grid.unit;
  std::vector<Continuation> continuations = Continuations(place, next, pieces, stream);
  // Each is followed as far as the syntax holds, trying run B at every step;
  // the places where it may end are kept for the next piece.
  std::vector<std::vector<std::pair<int64_t, DeflateSyntax::Place>>> endsOf(continuations.size());
  const std::vector<Piece> earlier = pieces;
  for (size_t c = 0; c < continuations.size() && !budget().Passed(); ++c) {
    Continuation& continuation = continuations[c];
    pieces.push_back({next, continuation.delta});
    TruncateTo(next, stream);
    DeflateSyntax::Place followed = place;
    for (int64_t end = next + 1; end <= gap.lastCluster && !budget().Passed(); ++end) {
      const int64_t position = plan_.MediumPosition(end - 1, continuation.delta);
      if (position >= context_.reader.size() || file_.IsUsed(context_.grid.StartOf(position)) ||
          !ClusterIsFree(context_.claims, context_.grid, position, context_.reader.size()) ||
          InPieces(earlier, next, position)) {
        break;
      }
      const DeflateSyntax::Status status = Follow(end - 1, continuation.delta, stream, followed);
      if (status == DeflateSyntax::Status::Failed) break;
      continuation.length = end - next;
      if (FinishesWithRunB(gap, pieces, end, followed, stream)) return true;
      if (status == DeflateSyntax::Status::Ended) break;
      endsOf[c].emplace_back(end, followed);
      if (endsOf[c].size() > kPieceEndsKept) endsOf[c].erase(endsOf[c].begin());
    }
    pieces.pop_back();
  }
  if (pieces.size() + 1 >= most) return false;
  // The nearest continuations first, those before the last piece counted
  // farther, and farther still the clusters run B would take on its way back
  // through the gap, which are seldom a piece of their own. Bytes that are
  // not the stream seldom hold its syntax for long, so each cluster a
  // continuation went on for brings it four times nearer.
  auto rank = [&](const Continuation& c) {
    const int64_t distance = c.position >= after ? c.position - after : 4 * (after - c.position);
    const int64_t ranked = runBExtension_.count(c.position) != 0 ? 8 * distance : distance;
    return ranked >> std::min<int64_t>(2 * (c.length - 1), 40);
  };
  // Blank space (zeros, or one byte over and over) decodes as the shortest
  // code again and again and so holds any stream's syntax for as long as it
  // lasts; a deflate stream seldom holds a whole cluster of it, so it may end
  // the stream's pieces but is not followed by more.
  std::vector<size_t> order;
  for (size_t i = 0; i < continuations.size(); ++i) {
    if (!IsUniform(continuations[i].position)) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return rank(continuations[a]) < rank(continuations[b]);
  });
  if (order.size() > kContinuationsKept) order.resize(kContinuationsKept);
  for (size_t c : order) {
    pieces.push_back({next, continuations[c].delta});
    for (auto it = endsOf[c].rbegin(); it != endsOf[c].rend() && !budget().Passed(); ++it) {
      TruncateTo(next, stream);
      for (int64_t k = next; k < it->first; ++k) AppendCluster(k, continuations[c].delta, stream);
      if (FollowPieces(gap, it->first, it->second, stream, pieces, most)) return true;
    }
    pieces.pop_back();
  }
  return false;
}

bool StreamPieceSearch::FinishesWithRunB(const Gap& gap, const std::vector<Piece>& pieces, int64_t runB,
                                 const DeflateSyntax::Place& place, const Stream& stream) {
  // Run B must take the stream on from here to its exact end.
  DeflateSyntax::Place finish = place;
  const bool ended = place.lastBlock && !place.inBlock;
  const DeflateSyntax::Status status = ended ? DeflateSyntax::Status::Ended : RunBFrom(gap, stream, runB, finish);
  // Bytes that are not the stream often fall back into step with it before
  // its end, so an exact end says little: the size it inflates to, where
  // known, and then the inflate with its Adler-32 decide.
  // What ASCII base-85 text reads to is known only once all of it is placed.
  const bool syntaxHolds = status == DeflateSyntax::Status::Ended && (stream.ascii85 || EndsWithData(finish, stream)) &&
                           (!stream.inflatedSize || finish.produced == *stream.inflatedSize);
  if (!syntaxHolds) return false;
  const int64_t kept = work_.placed();
  bool placedWhole = true;
  for (int64_t k = runB; plan_.ClusterBegin(k) < stream.dataEnd; ++k) {
    placedWhole = AppendCluster(k, gap.lastDelta, stream) && placedWhole;
  }
  budget().Charge(work_.placed());
  const bool endsWithText =
      !stream.ascii85 || (placedWhole && DeflateSyntax::EndByte(finish) == static_cast<int64_t>(work_.clear().size()));
  const bool inflates = endsWithText && InflateWhole(work_.clear(), false).ended;
  work_.KeepPlaced(kept);
  if (!inflates) return false;
  file_.Arrange(gap, pieces, runB);
  return file_.GapIsFree(gap) && !file_.FirstBadObject(gap.firstOffset, gap.lastOffset);
}

bool StreamPieceSearch::EndsWithData(const DeflateSyntax::Place& place, const Stream& stream) {
  const int64_t stored = stream.dataEnd - stream.dataStart;
  if (stream.aesKey.empty()) return DeflateSyntax::EndByte(place) == stored;
  // AES data is the IV, then the clear bytes padded with 1 to 16 bytes.
  const int64_t clear = DeflateSyntax::EndByte(place);
  return clear + 16 + 1 <= stored && clear + 16 + 16 >= stored;
}

bool StreamPieceSearch::Finish::Applies(int64_t produced) const {
  // Fewer bytes before can only make a distance reach too far sooner; more
  // may let one that failed through.
  return status == DeflateSyntax::Status::Failed ? produced <= producedAt : produced >= need;
}

DeflateSyntax::Status StreamPieceSearch::RunBFrom(const Gap& gap, const Stream& stream, int64_t runB,
                                          DeflateSyntax::Place& place) {
  // Decoding falls back into step with the stream, so the same places in run
  // B are reached again and again: the outcome from each is kept, from where
  // run B begins and from after its first cluster (where far more agree).
  const int64_t kept = work_.placed();
  const int64_t produced = place.produced;
  // Where run B begins, the bits before it not yet decoded (the end of a
  // symbol the piece before began) are part of the place.
  const std::optional<uint64_t> pending = PendingBits(place, 8 * kept);
  const FinishKey key{runB,          false,         place.bit,       pending.value_or(0), RowPhase(place),
                      place.codes.get(), place.inBlock, place.lastBlock, place.storedLeft};
  const auto known = pending ? finishes_.find(key) : finishes_.end();
  if (known != finishes_.end() && known->second.Applies(produced)) {
    place.bit = known->second.bit;
    place.produced = produced + known->second.producedAfter;
    return known->second.status;
  }
  const std::shared_ptr<const DeflateSyntax::Codes> codes = place.codes;
  DeflateSyntax::Status status = DeflateSyntax::Status::NeedsMore;
  place.slack = DeflateSyntax::kNoMatch;
  if (plan_.ClusterBegin(runB) < stream.dataEnd && AppendCluster(runB, gap.lastDelta, stream)) status = Resume(place);
  int64_t need = Need(produced, place.slack);
  if (status == DeflateSyntax::Status::NeedsMore && plan_.ClusterBegin(runB + 1) < stream.dataEnd) {
    const int64_t producedFirst = place.produced;
    const FinishKey after{runB,          true,          place.bit,       0,  RowPhase(place),
                          place.codes.get(), place.inBlock, place.lastBlock, place.storedLeft};
    int64_t needAfter = std::numeric_limits<int64_t>::min();
    const auto known = work_.OneToOne() ? finishes_.find(after) : finishes_.end();
    if (known != finishes_.end() && known->second.Applies(producedFirst)) {
      place.bit = known->second.bit;
      place.produced = producedFirst + known->second.producedAfter;
      status = known->second.status;
      needAfter = known->second.need;
    } else {
      const std::shared_ptr<const DeflateSyntax::Codes> afterCodes = place.codes;
      place.slack = DeflateSyntax::kNoMatch;
      for (int64_t k = runB + 1; plan_.ClusterBegin(k) < stream.dataEnd && status == DeflateSyntax::Status::NeedsMore;
           ++k) {
        if (!AppendCluster(k, gap.lastDelta, stream)) break;
        status = Resume(place);
      }
      needAfter = Need(producedFirst, place.slack);
      if (finishes_.size() >= kStepsKept) finishes_.clear();
      if (work_.OneToOne()) {
        finishes_[after] = {status, place.bit, place.produced - producedFirst, needAfter, producedFirst, afterCodes};
      }
    }
    if (needAfter != std::numeric_limits<int64_t>::min()) need = std::max(need, needAfter - (producedFirst - produced));
  }
  work_.KeepPlaced(kept);
  if (finishes_.size() >= kStepsKept) finishes_.clear();
  if (pending) finishes_[key] = {status, place.bit, place.produced - produced, need, produced, codes};
  return status;
}

bool StreamPieceSearch::InPieces(const std::vector<Piece>& pieces, int64_t end, int64_t position) const {
  const int64_t start = context_.grid.StartOf(position);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int64_t pieceEnd = i + 1 < pieces.size() ? pieces[i + 1].first : end;
    const int64_t first = context_.grid.StartOf(plan_.MediumPosition(pieces[i].first, pieces[i].delta));
    if (start >= first && start < first + (pieceEnd - pieces[i].first) * context_.grid.unit) return true;
  }
  return false;
}

}  // namespace quenrift
