#include "rebuild/cut_placer.h"

#include <algorithm>
#include <limits>

#include "rebuild/pdf_check.h"
#include "rebuild/xml_shape.h"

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

CutPlacer::CutPlacer(const RebuildContext& context, const std::map<int64_t, XrefEntry>& entries, ClusterPlan& plan,
                     std::vector<uint8_t>& file, const SearchBudget& budget)
    : context_(context), entries_(entries), plan_(plan), file_(file), outerBudget_(budget), budget_(&budget) {
  for (const auto& [number, entry] : entries_) {
    if (const std::optional<int64_t> offset = entry.offset()) objects_.push_back({*offset, number, entry.generation()});
  }
  std::sort(objects_.begin(), objects_.end(), [](const ObjectRef& a, const ObjectRef& b) { return a.offset < b.offset; });
  resolver_ = [this](int64_t number, int64_t generation) -> std::optional<int64_t> {
    const auto found = entries_.find(number);
    if (found == entries_.end() || !found->second.offset()) return std::nullopt;
    return ReadIntegerObject(file_, *found->second.offset(), number, generation);
  };
}

size_t CutPlacer::PlaceGaps(const std::vector<PlacedAnchor>& anchors, bool searchStreams) {
  std::vector<Gap> searched;
  for (size_t i = 1; i < anchors.size(); ++i) {
    const PlacedAnchor& a = anchors[i - 1];
    const PlacedAnchor& b = anchors[i];
    const Gap gap{plan_.ClusterOf(a.fileOffset), a.delta, a.fileOffset,
                  plan_.ClusterOf(b.fileOffset), b.delta, b.fileOffset};
    if (gap.lastCluster <= gap.firstCluster) continue;
    const GapOutcome outcome = PlaceGap(gap);
    if (outcome != GapOutcome::Placed) Clear(gap);
    if (outcome == GapOutcome::NoCut) searched.push_back(gap);
  }
  if (!searchStreams) return searched.size();
  // The searches for pieces inside streams come after every cut is placed, so
  // that they know all the clusters the file uses; each gets an equal share of
  // the steps left, so one that fails cannot starve the others.
  for (size_t i = 0; i < searched.size(); ++i) {
    const SearchBudget share = outerBudget_.Portion(static_cast<int>(searched.size() - i));
    budget_ = &share;
    CollectUsed(searched[i]);
    if (!SearchStreamPiece(searched[i])) Clear(searched[i]);
  }
  budget_ = &outerBudget_;
  return searched.size();
}

void CutPlacer::Arrange(const Gap& gap, const std::vector<Piece>& pieces, int64_t runB) {
  for (int64_t k = gap.firstCluster + 1; k < gap.lastCluster; ++k) {
    int64_t delta = gap.lastDelta;
    for (const Piece& piece : pieces) {
      if (k >= piece.first && k < runB) delta = piece.delta;
    }
    plan_.Set(k, delta);
  }
  FillGap(gap);
}

void CutPlacer::Arrange(const Gap& gap, int64_t cut) { Arrange(gap, {{gap.firstCluster + 1, gap.firstDelta}}, cut); }

void CutPlacer::Clear(const Gap& gap) {
  for (int64_t k = gap.firstCluster + 1; k < gap.lastCluster; ++k) plan_.Set(k, std::nullopt);
  FillGap(gap);
}

void CutPlacer::FillGap(const Gap& gap) {
  budget_->Charge((plan_.ClusterBegin(gap.lastCluster) - plan_.ClusterBegin(gap.firstCluster + 1)) /
                  SearchBudget::kCopiesPerCheck);
  plan_.Fill(context_.reader, file_, gap.firstCluster + 1, gap.lastCluster - 1);
}

void CutPlacer::CollectUsed(const Gap& gap) {
  used_.clear();
  for (int64_t k = 0; k < plan_.clusterCount(); ++k) {
    if ((k > gap.firstCluster && k < gap.lastCluster) || !plan_.delta(k)) continue;
    used_.insert(context_.grid.StartOf(plan_.MediumPosition(k, *plan_.delta(k))));
  }
}

bool CutPlacer::GapIsFree(const Gap& gap) const {
  std::unordered_set<int64_t> taken;
  for (int64_t k = gap.firstCluster + 1; k < gap.lastCluster; ++k) {
    const int64_t position = plan_.MediumPosition(k, *plan_.delta(k));
    const int64_t start = context_.grid.StartOf(position);
    if (position < 0 || position >= context_.reader.size() || used_.count(start) != 0 || !taken.insert(start).second ||
        !ClusterIsFree(context_.claims, context_.grid, position, context_.reader.size())) {
      return false;
    }
  }
  return true;
}

std::optional<CutPlacer::ObjectRef> CutPlacer::FirstBadObject(int64_t first, int64_t last) {
  auto it = std::lower_bound(objects_.begin(), objects_.end(), first,
                             [](const ObjectRef& object, int64_t at) { return object.offset < at; });
  for (; it != objects_.end() && it->offset < last; ++it) {
    const ObjectVerdict verdict = CheckObject(file_, it->offset, it->number, it->generation, &resolver_);
    budget_->Charge((verdict.ok ? verdict.end : verdict.bad) - it->offset);
    const int64_t next = std::next(it) != objects_.end() ? std::min(std::next(it)->offset, last) : last;
    if (!verdict.ok || !OnlyFillerBetween(verdict.end, next)) return *it;
  }
  return std::nullopt;
}

bool CutPlacer::OnlyFillerBetween(int64_t end, int64_t next) const {
  // An older revision's objects may stand between, each of them whole; its
  // cross-reference section or trailer may follow them.
  int64_t at = end;
  while (true) {
    PdfLexer lexer(file_, at);
    lexer.SkipSpace();
    if (lexer.pos() >= next) return true;
    const uint8_t c = file_[static_cast<size_t>(lexer.pos())];
    if (c < '0' || c > '9') {
      return lexer.TakeKeyword("xref") || lexer.TakeKeyword("trailer") || lexer.TakeKeyword("startxref");
    }
    PdfLexer probe(file_, lexer.pos());
    const std::optional<ObjectHeader> header = TakeObjectHeader(probe);
    if (!header) return false;
    const ObjectVerdict verdict = CheckObject(file_, lexer.pos(), header->number, header->generation, &resolver_);
    if (!verdict.ok || verdict.end > next) return false;
    at = verdict.end;
  }
}

CutPlacer::GapOutcome CutPlacer::PlaceGap(const Gap& gap) {
  if (gap.firstDelta == gap.lastDelta) {
    Arrange(gap, gap.lastCluster);
    return GapOutcome::Placed;
  }
  CollectUsed(gap);
  // Every cut is tried: several may check out when the clusters between them
  // hold data no check can judge, such as an unfiltered stream.
  std::vector<int64_t> cuts;
  for (int64_t cut = gap.firstCluster + 1; cut <= gap.lastCluster && !budget_->Passed(); ++cut) {
    Arrange(gap, cut);
    if (GapIsFree(gap) && !FirstBadObject(gap.firstOffset, gap.lastOffset)) cuts.push_back(cut);
  }
  if (cuts.empty()) return GapOutcome::NoCut;
  if (!SameBytes(gap, cuts)) {
    // Inside a text stream the right cut is the one that keeps it text, and
    // in an XML one, well-formed XML.
    const std::optional<StreamSpan> span = TextStreamAround(gap, cuts.front(), cuts.back());
    if (!span) return GapOutcome::Ambiguous;
    const int64_t lo = plan_.ClusterBegin(cuts.front());
    const int64_t hi = plan_.ClusterBegin(cuts.back());
    std::erase_if(cuts, [&](int64_t cut) {
      Arrange(gap, cut);
      return !IsText(ByteView(file_).subspan(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
    });
    const auto streamIsXml = [&](int64_t cut) {
      Arrange(gap, cut);
      return IsWellFormedXml(
          ByteView(file_).subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length)));
    };
    if (std::any_of(cuts.begin(), cuts.end(), streamIsXml)) {
      std::erase_if(cuts, [&](int64_t cut) { return !streamIsXml(cut); });
    }
    if (cuts.empty() || !SameBytes(gap, cuts)) return GapOutcome::Ambiguous;
  } else if (const std::optional<PdfValue> stream = StreamAround(gap, cuts.front());
             stream && RestsOnStreamAlone(*stream)) {
    // Nothing in the gap tells where it lies but the stream's own bytes,
    // which any free cluster of a like stream (another document's copy of
    // an image) holds as well: only the cut that leaves the file in the
    // order a file system hands clusters out is taken, and none when that is
    // not among those that check out. A JPEG's pieces are then weighed
    // against every other chain of free clusters its data decodes on.
    std::erase_if(cuts, [&](int64_t cut) { return !KeepsFileOrder(gap, cut); });
    if (cuts.empty()) return FirstFilterIs(*stream, "DCTDecode") ? GapOutcome::NoCut : GapOutcome::Ambiguous;
  }
  Arrange(gap, cuts.front());
  return GapOutcome::Placed;
}

std::optional<PdfValue> CutPlacer::StreamAround(const Gap& gap, int64_t cut) {
  Arrange(gap, cut);
  const int64_t at = plan_.ClusterBegin(cut);
  auto it = std::upper_bound(objects_.begin(), objects_.end(), at,
                             [](int64_t offset, const ObjectRef& object) { return offset < object.offset; });
  if (it == objects_.begin()) return std::nullopt;
  --it;
  PdfLexer lexer(file_, it->offset);
  if (!TakeObjectHeader(lexer)) return std::nullopt;
  std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  const std::optional<StreamSpan> span = LocateStreamData(file_, lexer.pos(), *dictionary, &resolver_);
  if (!span || span->dataStart >= at || span->dataStart + span->length <= at) return std::nullopt;
  return dictionary;
}

bool CutPlacer::RestsOnStreamAlone(const PdfValue& dictionary) {
  // Flate data inflates with a checksum, and XML metadata is checked as text.
  const PdfValue* subtype = dictionary.Find("Subtype");
  const bool checkedAsText = dictionary.Find("Filter") == nullptr && subtype != nullptr && subtype->IsName("XML");
  return !FirstFilterIsFlate(dictionary) && !checkedAsText;
}

bool CutPlacer::KeepsFileOrder(const Gap& gap, int64_t cut) {
  Arrange(gap, cut);
  // Each cluster is the first after the one before it that no file holds.
  int64_t previous = context_.grid.StartOf(plan_.MediumPosition(gap.firstCluster, gap.firstDelta));
  for (int64_t k = gap.firstCluster + 1; k < gap.lastCluster; ++k) {
    const int64_t position = plan_.MediumPosition(k, *plan_.delta(k));
    if (position <= previous) return false;
    for (int64_t between = previous + context_.grid.unit; between < position; between += context_.grid.unit) {
      if (budget_->Passed()) return false;
      if (used_.count(between) == 0 &&
          ClusterIsFree(context_.claims, context_.grid, between, context_.reader.size())) {
        return false;
      }
    }
    previous = position;
  }
  return true;
}

bool CutPlacer::SameBytes(const Gap& gap, const std::vector<int64_t>& cuts) {
  const auto from = static_cast<std::ptrdiff_t>(plan_.ClusterBegin(gap.firstCluster + 1));
  const auto to = static_cast<std::ptrdiff_t>(plan_.ClusterBegin(gap.lastCluster));
  Arrange(gap, cuts.front());
  const std::vector<uint8_t> first(file_.begin() + from, file_.begin() + to);
  return std::all_of(cuts.begin() + 1, cuts.end(), [&](int64_t cut) {
    Arrange(gap, cut);
    return std::equal(first.begin(), first.end(), file_.begin() + from);
  });
}

std::optional<StreamSpan> CutPlacer::TextStreamAround(const Gap& gap, int64_t firstCut, int64_t lastCut) {
  // The bytes before the first cut and from the last on are the same for
  // every cut; the unfiltered stream around the clusters between must be
  // text there, and begin with enough of it to tell.
  constexpr int64_t kContext = 16;
  Arrange(gap, firstCut);
  const int64_t lo = plan_.ClusterBegin(firstCut);
  const int64_t hi = plan_.ClusterBegin(lastCut);
  auto it = std::upper_bound(objects_.begin(), objects_.end(), lo,
                             [](int64_t at, const ObjectRef& object) { return at < object.offset; });
  if (it == objects_.begin()) return std::nullopt;
  --it;
  PdfLexer lexer(file_, it->offset);
  if (!TakeObjectHeader(lexer)) return std::nullopt;
  const std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary || dictionary->Find("Filter") != nullptr) {
    return std::nullopt;
  }
  const std::optional<StreamSpan> span = LocateStreamData(file_, lexer.pos(), *dictionary, &resolver_);
  if (!span || span->dataStart + kContext > lo || span->dataStart + span->length < hi) return std::nullopt;
  const ByteView data = ByteView(file_).subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length));
  const size_t head = static_cast<size_t>(lo - span->dataStart);
  const size_t tail = static_cast<size_t>(hi - span->dataStart);
  if (!IsText(data.first(head)) || !IsText(data.subspan(tail))) return std::nullopt;
  return span;
}

void CutPlacer::CollectPieceStarts() {
  pieceStarts_.clear();
  uniformStarts_.clear();
  const int64_t unit = context_.grid.unit;
  budget_->Charge((context_.windowLast - context_.windowFirst) / SearchBudget::kCopiesPerCheck);
  std::vector<uint8_t> bytes(static_cast<size_t>(unit));
  for (int64_t position = context_.grid.StartOf(context_.windowFirst + unit - 1); position + unit <= context_.windowLast;
       position += unit) {
    // A piece inside a stream holds no object header, trailer or table.
    const int64_t end = position + unit;
    if (used_.count(position) != 0 || !ClusterIsFree(context_.claims, context_.grid, position, context_.reader.size()) ||
        !context_.index.ObjectsIn(position, end).empty() || !context_.index.TrailersIn(position, end).empty() ||
        !context_.index.XrefKeywordsIn(position, end).empty()) {
      continue;
    }
    pieceStarts_.push_back(position);
    context_.reader.ReadInto(bytes.data(), position, unit);  // an unreadable sector reads as zeros
    if (std::all_of(bytes.begin(), bytes.end(), [&](uint8_t c) { return c == bytes.front(); })) {
      uniformStarts_.insert(position);
    }
  }
}

bool CutPlacer::AppendCluster(int64_t cluster, int64_t delta, const Stream& stream) {
  const int64_t first = std::max(stream.dataStart, plan_.ClusterBegin(cluster));
  const int64_t last = std::min(stream.dataEnd, plan_.ClusterEnd(cluster));
  if (first >= last) return true;
  const size_t at = work_.size();
  work_.resize(at + static_cast<size_t>(last - first));
  return context_.reader.ReadInto(work_.data() + at, plan_.header() + first + delta, last - first);
}

DeflateSyntax::Status CutPlacer::Resume(DeflateSyntax::Place& place) const {
  // Most bytes tried are not the stream and fail within a few symbols: a
  // decode counts one step (it may build a block's codes) and what it decoded.
  const int64_t from = place.bit;
  const DeflateSyntax::Status status = DeflateSyntax::Run(place, work_, rowLength_);
  budget_->Step();
  budget_->Charge((place.bit - from) / 8);
  return status;
}

int64_t CutPlacer::RowPhase(const DeflateSyntax::Place& place) const {
  return rowLength_ == 0 ? 0 : place.produced % rowLength_;
}

std::optional<uint64_t> CutPlacer::PendingBits(const DeflateSyntax::Place& place, int64_t base) const {
  const int64_t count = base - place.bit;
  if (count < 0 || count > 64 || base > 8 * static_cast<int64_t>(work_.size())) return std::nullopt;
  uint64_t pending = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t bit = place.bit + i;
    pending |= static_cast<uint64_t>((work_[static_cast<size_t>(bit >> 3)] >> (bit & 7)) & 1) << i;
  }
  return pending;
}

size_t CutPlacer::StepKeyHash::operator()(const StepKey& key) const {
  // Each part is folded in with one multiply; the splitmix64 finaliser then
  // spreads every part over the low bits, which choose the slot.
  uint64_t hash = 0;
  for (const uint64_t part : {static_cast<uint64_t>(key.position), static_cast<uint64_t>(key.length), key.pending,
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

DeflateSyntax::Status CutPlacer::Follow(int64_t cluster, int64_t delta, const Stream& stream,
                                        DeflateSyntax::Place& place) {
  const int64_t first = std::max(stream.dataStart, plan_.ClusterBegin(cluster));
  const int64_t length = std::min(stream.dataEnd, plan_.ClusterEnd(cluster)) - first;
  const int64_t base = 8 * (first - stream.dataStart);
  const std::optional<uint64_t> pending = PendingBits(place, base);
  if (!AppendCluster(cluster, delta, stream)) return DeflateSyntax::Status::Failed;
  if (!place.headerRead || length <= 0 || !pending) return Resume(place);
  const StepKey key{plan_.header() + first + delta, length,        *pending,         base - place.bit, RowPhase(place),
                    place.codes.get(),              place.inBlock, place.lastBlock, place.storedLeft};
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

void CutPlacer::TruncateTo(int64_t cluster, const Stream& stream) {
  work_.resize(static_cast<size_t>(std::max<int64_t>(plan_.ClusterBegin(cluster) - stream.dataStart, 0)));
}

std::vector<CutPlacer::Continuation> CutPlacer::Continuations(const DeflateSyntax::Place& place, int64_t next,
                                                              const std::vector<Piece>& pieces, const Stream& stream) {
  std::vector<Continuation> found;
  for (int64_t position : pieceStarts_) {
    if (budget_->Passed()) break;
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

std::optional<CutPlacer::Stream> CutPlacer::FlateStreamOf(const ObjectRef& object) {
  return StreamOf(object, FirstFilterIsFlate);
}

std::optional<CutPlacer::Stream> CutPlacer::JpegStreamOf(const ObjectRef& object) {
  return StreamOf(object, [](const PdfValue& dictionary) { return FirstFilterIs(dictionary, "DCTDecode"); });
}

std::optional<CutPlacer::Stream> CutPlacer::StreamOf(const ObjectRef& object,
                                                     bool (*filterFits)(const PdfValue& dictionary)) {
  PdfLexer lexer(file_, object.offset);
  if (!TakeObjectHeader(lexer)) return std::nullopt;
  const std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary || !filterFits(*dictionary)) {
    return std::nullopt;
  }
  const std::optional<int64_t> dataStart = StreamDataStart(file_, lexer.pos());
  const std::optional<int64_t> length = StreamLength(*dictionary, &resolver_);
  if (!dataStart || !length) return std::nullopt;
  return Stream{*dataStart, *dataStart + *length, InflatedImageSize(*dictionary),
                PngRowLength(*dictionary).value_or(0)};
}

bool CutPlacer::SearchStreamPiece(const Gap& gap) {
  Arrange(gap, gap.lastCluster);
  const std::optional<ObjectRef> bad = FirstBadObject(gap.firstOffset, gap.lastOffset);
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
  const auto next = std::upper_bound(objects_.begin(), objects_.end(), bad->offset,
                                     [](int64_t at, const ObjectRef& object) { return at < object.offset; });
  constexpr int64_t kMostAfterData = 64;  // "endstream", "endobj" and the white space between
  for (const int64_t position : pieceStarts_) {
    if (budget_->Passed()) return false;
    std::vector<Piece> pieces = runA;
    pieces.push_back({cut, position - plan_.header() - plan_.ClusterBegin(cut)});
    Arrange(gap, pieces, gap.lastCluster);
    const std::optional<Stream> stream = FlateStreamOf(*bad);
    if (!stream || (next != objects_.end() && (next->offset < stream->dataEnd ||
                                                next->offset > stream->dataEnd + kMostAfterData))) {
      continue;
    }
    if (SearchFrom(gap, *stream, pieces)) return true;
  }
  return false;
}

bool CutPlacer::SearchFrom(const Gap& gap, const Stream& stream, const std::vector<Piece>& first) {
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
  work_.clear();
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
  const std::vector<uint8_t> firstBytes = work_;
  for (size_t most = first.size() + 1; most <= kMaxPieces; ++most) {
    std::vector<Piece> pieces = first;
    for (size_t i = 0; i < ends.size() && !budget_->Passed(); ++i) {
      // The last end first, then the first, and on inwards from both sides.
      const auto& [end, place] = ends[i % 2 == 0 ? ends.size() - 1 - i / 2 : i / 2];
      work_ = firstBytes;
      TruncateTo(end, stream);
      if (FollowPieces(gap, end, place, stream, pieces, most)) return true;
    }
  }
  return false;
}

bool CutPlacer::FollowPieces(const Gap& gap, int64_t next, const DeflateSyntax::Place& place, const Stream& stream,
                             std::vector<Piece>& pieces, size_t most) {
  const int64_t after = plan_.MediumPosition(next - 1, pieces.back().delta) + context_.grid.unit;
  std::vector<Continuation> continuations = Continuations(place, next, pieces, stream);
  // Each is followed as far as the syntax holds, trying run B at every step;
  // the places where it may end are kept for the next piece.
  std::vector<std::vector<std::pair<int64_t, DeflateSyntax::Place>>> endsOf(continuations.size());
  const std::vector<Piece> earlier = pieces;
  for (size_t c = 0; c < continuations.size() && !budget_->Passed(); ++c) {
    Continuation& continuation = continuations[c];
    pieces.push_back({next, continuation.delta});
    TruncateTo(next, stream);
    DeflateSyntax::Place followed = place;
    for (int64_t end = next + 1; end <= gap.lastCluster && !budget_->Passed(); ++end) {
      const int64_t position = plan_.MediumPosition(end - 1, continuation.delta);
      if (position >= context_.reader.size() || used_.count(context_.grid.StartOf(position)) != 0 ||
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
    if (uniformStarts_.count(continuations[i].position) == 0) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return rank(continuations[a]) < rank(continuations[b]);
  });
  if (order.size() > kContinuationsKept) order.resize(kContinuationsKept);
  for (size_t c : order) {
    pieces.push_back({next, continuations[c].delta});
    for (auto it = endsOf[c].rbegin(); it != endsOf[c].rend() && !budget_->Passed(); ++it) {
      TruncateTo(next, stream);
      for (int64_t k = next; k < it->first; ++k) AppendCluster(k, continuations[c].delta, stream);
      if (FollowPieces(gap, it->first, it->second, stream, pieces, most)) return true;
    }
    pieces.pop_back();
  }
  return false;
}

bool CutPlacer::FinishesWithRunB(const Gap& gap, const std::vector<Piece>& pieces, int64_t runB,
                                 const DeflateSyntax::Place& place, const Stream& stream) {
  // Run B must take the stream on from here to its exact end.
  DeflateSyntax::Place finish = place;
  const bool ended = place.lastBlock && !place.inBlock;
  const DeflateSyntax::Status status = ended ? DeflateSyntax::Status::Ended : RunBFrom(gap, stream, runB, finish);
  // Bytes that are not the stream often fall back into step with it before
  // its end, so an exact end says little: the size it inflates to, where
  // known, and then the inflate with its Adler-32 decide.
  const bool syntaxHolds = status == DeflateSyntax::Status::Ended &&
                           DeflateSyntax::EndByte(finish) == stream.dataEnd - stream.dataStart &&
                           (!stream.inflatedSize || finish.produced == *stream.inflatedSize);
  if (!syntaxHolds) return false;
  const size_t kept = work_.size();
  for (int64_t k = runB; plan_.ClusterBegin(k) < stream.dataEnd; ++k) AppendCluster(k, gap.lastDelta, stream);
  budget_->Charge(static_cast<int64_t>(work_.size()));
  const bool inflates = InflateWhole(work_, false).ended;
  work_.resize(kept);
  if (!inflates) return false;
  Arrange(gap, pieces, runB);
  return GapIsFree(gap) && !FirstBadObject(gap.firstOffset, gap.lastOffset);
}

bool CutPlacer::Finish::Applies(int64_t produced) const {
  // Fewer bytes before can only make a distance reach too far sooner; more
  // may let one that failed through.
  return status == DeflateSyntax::Status::Failed ? produced <= producedAt : produced >= need;
}

DeflateSyntax::Status CutPlacer::RunBFrom(const Gap& gap, const Stream& stream, int64_t runB,
                                          DeflateSyntax::Place& place) {
  // Decoding falls back into step with the stream, so the same places in run
  // B are reached again and again: the outcome from each is kept, from where
  // run B begins and from after its first cluster (where far more agree).
  const size_t kept = work_.size();
  const int64_t produced = place.produced;
  // Where run B begins, the bits before it not yet decoded (the end of a
  // symbol the piece before began) are part of the place.
  const std::optional<uint64_t> pending = PendingBits(place, 8 * static_cast<int64_t>(kept));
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
    if (const auto known = finishes_.find(after); known != finishes_.end() && known->second.Applies(producedFirst)) {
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
      finishes_[after] = {status, place.bit, place.produced - producedFirst, needAfter, producedFirst, afterCodes};
    }
    if (needAfter != std::numeric_limits<int64_t>::min()) need = std::max(need, needAfter - (producedFirst - produced));
  }
  work_.resize(kept);
  if (finishes_.size() >= kStepsKept) finishes_.clear();
  if (pending) finishes_[key] = {status, place.bit, place.produced - produced, need, produced, codes};
  return status;
}

bool CutPlacer::InPieces(const std::vector<Piece>& pieces, int64_t end, int64_t position) const {
  const int64_t start = context_.grid.StartOf(position);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int64_t pieceEnd = i + 1 < pieces.size() ? pieces[i + 1].first : end;
    const int64_t first = context_.grid.StartOf(plan_.MediumPosition(pieces[i].first, pieces[i].delta));
    if (start >= first && start < first + (pieceEnd - pieces[i].first) * context_.grid.unit) return true;
  }
  return false;
}

}  // namespace quenrift
