#include "rebuild/cut_placer.h"

#include <algorithm>

#include "rebuild/pdf_check.h"
#include "rebuild/xml_shape.h"

namespace quenrift {

CutPlacer::CutPlacer(const RebuildContext& context, const std::map<int64_t, XrefEntry>& entries, ClusterPlan& plan,
                     std::vector<uint8_t>& file, const SearchBudget& budget)
    : context_(context),
      plan_(plan),
      budget_(budget),
      file_(context, entries, plan, file, budget),
      pieceSearch_(file_) {}

size_t CutPlacer::PlaceGaps(const std::vector<PlacedAnchor>& anchors, bool searchStreams) {
  std::vector<Gap> searched;
  for (size_t i = 1; i < anchors.size(); ++i) {
    const PlacedAnchor& a = anchors[i - 1];
    const PlacedAnchor& b = anchors[i];
    const Gap gap{plan_.ClusterOf(a.fileOffset), a.delta, a.fileOffset,
                  plan_.ClusterOf(b.fileOffset), b.delta, b.fileOffset};
    if (gap.lastCluster <= gap.firstCluster) continue;
    const GapOutcome outcome = PlaceGap(gap);
    if (outcome != GapOutcome::Placed) file_.Clear(gap);
    if (outcome == GapOutcome::NoCut) searched.push_back(gap);
  }
  if (!searchStreams) return searched.size();
  // The searches for pieces inside streams come after every cut is placed, so
  // that they know all the clusters the file uses; each gets an equal share of
  // the steps left, so one that fails cannot starve the others.
  for (size_t i = 0; i < searched.size(); ++i) {
    const SearchBudget share = budget_.Portion(static_cast<int>(searched.size() - i));
    file_.UseBudget(share);
    if (!pieceSearch_.Search(searched[i])) file_.Clear(searched[i]);
  }
  file_.UseBudget(budget_);
  return searched.size();
}

CutPlacer::GapOutcome CutPlacer::PlaceGap(const Gap& gap) {
  if (gap.firstDelta == gap.lastDelta) {
    file_.Arrange(gap, gap.lastCluster);
    return GapOutcome::Placed;
  }
  file_.CollectUsed(gap);
  // Every cut is tried: several may check out when the clusters between them
  // hold data no check can judge, such as an unfiltered stream.
  std::vector<int64_t> cuts;
  for (int64_t cut = gap.firstCluster + 1; cut <= gap.lastCluster && !file_.budget().Passed(); ++cut) {
    file_.Arrange(gap, cut);
    if (file_.GapIsFree(gap) && !file_.FirstBadObject(gap.firstOffset, gap.lastOffset)) cuts.push_back(cut);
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
      file_.Arrange(gap, cut);
      return !IsText(ByteView(file_.bytes()).subspan(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
    });
    const auto streamIsXml = [&](int64_t cut) {
      file_.Arrange(gap, cut);
      return IsWellFormedXml(
          ByteView(file_.bytes()).subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length)));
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
  file_.Arrange(gap, cuts.front());
  return GapOutcome::Placed;
}

std::optional<PdfValue> CutPlacer::StreamAround(const Gap& gap, int64_t cut) {
  file_.Arrange(gap, cut);
  const int64_t at = plan_.ClusterBegin(cut);
  const std::optional<ObjectRef> object = file_.ObjectAtOrBefore(at);
  if (!object) return std::nullopt;
  PdfLexer lexer(file_.bytes(), object->offset);
  if (!TakeObjectHeader(lexer)) return std::nullopt;
  std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  const std::optional<StreamSpan> span = LocateStreamData(file_.bytes(), lexer.pos(), *dictionary, &file_.resolver());
  if (!span || span->dataStart >= at || span->dataStart + span->length <= at) return std::nullopt;
  return dictionary;
}

bool CutPlacer::RestsOnStreamAlone(const PdfValue& dictionary) {
  // Flate data inflates with a checksum, and XML metadata is checked as text.
  const PdfValue* subtype = dictionary.Find("Subtype");
  const bool checkedAsText = dictionary.Find("Filter") == nullptr && subtype != nullptr && subtype->IsName("XML");
  return !IsFlateData(dictionary) && !checkedAsText;
}

bool CutPlacer::KeepsFileOrder(const Gap& gap, int64_t cut) {
  file_.Arrange(gap, cut);
  // Each cluster is the first after the one before it that no file holds.
  int64_t previous = context_.grid.StartOf(plan_.MediumPosition(gap.firstCluster, gap.firstDelta));
  for (int64_t k = gap.firstCluster + 1; k < gap.lastCluster; ++k) {
    const int64_t position = plan_.MediumPosition(k, *plan_.delta(k));
    if (position <= previous) return false;
    for (int64_t between = previous + context_.grid.unit; between < position; between += context_.grid.unit) {
      if (file_.budget().Passed()) return false;
      if (!file_.IsUsed(between) &&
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
  file_.Arrange(gap, cuts.front());
  const std::vector<uint8_t> first(file_.bytes().begin() + from, file_.bytes().begin() + to);
  return std::all_of(cuts.begin() + 1, cuts.end(), [&](int64_t cut) {
    file_.Arrange(gap, cut);
    return std::equal(first.begin(), first.end(), file_.bytes().begin() + from);
  });
}

std::optional<StreamSpan> CutPlacer::TextStreamAround(const Gap& gap, int64_t firstCut, int64_t lastCut) {
  // The bytes before the first cut and from the last on are the same for
  // every cut; the unfiltered stream around the clusters between must be
  // text there, and begin with enough of it to tell.
  constexpr int64_t kContext = 16;
  file_.Arrange(gap, firstCut);
  const int64_t lo = plan_.ClusterBegin(firstCut);
  const int64_t hi = plan_.ClusterBegin(lastCut);
  const std::optional<ObjectRef> object = file_.ObjectAtOrBefore(lo);
  if (!object) return std::nullopt;
  PdfLexer lexer(file_.bytes(), object->offset);
  if (!TakeObjectHeader(lexer)) return std::nullopt;
  const std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary || dictionary->Find("Filter") != nullptr) {
    return std::nullopt;
  }
  const std::optional<StreamSpan> span = LocateStreamData(file_.bytes(), lexer.pos(), *dictionary, &file_.resolver());
  if (!span || span->dataStart + kContext > lo || span->dataStart + span->length < hi) return std::nullopt;
  const ByteView data =
      ByteView(file_.bytes()).subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length));
  const size_t head = static_cast<size_t>(lo - span->dataStart);
  const size_t tail = static_cast<size_t>(hi - span->dataStart);
  if (!IsText(data.first(head)) || !IsText(data.subspan(tail))) return std::nullopt;
  return span;
}

}  // namespace quenrift
