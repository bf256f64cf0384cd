/*
 * Tries placements for the clusters of a gap and tells whether the file holds together with them.
 * Arrange and Clear change the plan and read the gap again, so the shared buffer follows the plan
 * after each call. FirstBadObject then checks the objects in that buffer, while CollectUsed and
 * GapIsFree test the placement against the medium. Reading and checking are charged to the budget
 * in use, which UseBudget can swap.
 */
#include "rebuild/planned_file.h"

#include <algorithm>
#include <iterator>

#include "rebuild/pdf_check.h"

namespace quenrift {

PlannedFile::PlannedFile(const RebuildContext& context, const std::map<int64_t, XrefEntry>& entries,
                         ClusterPlan& plan, std::vector<uint8_t>& bytes, const SearchBudget& budget)
    : context_(context), entries_(entries), plan_(plan), bytes_(bytes), budget_(&budget) {
  // Entries without an offset are left out, and the rest are sorted because the lookups below are
  // binary searches.
  for (const auto& [number, entry] : entries_) {
    if (const std::optional<int64_t> offset = entry.offset()) objects_.push_back({*offset, number, entry.generation()});
  }
  std::sort(objects_.begin(), objects_.end(), [](const ObjectRef& a, const ObjectRef& b) { return a.offset < b.offset; });
  // Looks into the buffer at each call, so an indirect length may resolve differently after the
  // gap is arranged anew.
  resolver_ = [this](int64_t number, int64_t generation) -> std::optional<int64_t> {
    const auto found = entries_.find(number);
    if (found == entries_.end() || !found->second.offset()) return std::nullopt;
    return ReadIntegerObject(bytes_, *found->second.offset(), number, generation);
  };
}

// Steps back from the first object past the offset. With objects at 10 and 50, offset 50 gives the
// one at 50, and offset 9 gives nothing.
std::optional<ObjectRef> PlannedFile::ObjectAtOrBefore(int64_t offset) const {
  const auto it = std::upper_bound(objects_.begin(), objects_.end(), offset,
                                   [](int64_t at, const ObjectRef& object) { return at < object.offset; });
  if (it == objects_.begin()) return std::nullopt;
  return *std::prev(it);
}

std::optional<ObjectRef> PlannedFile::ObjectAfter(int64_t offset) const {
  const auto it = std::upper_bound(objects_.begin(), objects_.end(), offset,
                                   [](int64_t at, const ObjectRef& object) { return at < object.offset; });
  if (it == objects_.end()) return std::nullopt;
  return *it;
}

// A later piece overrides an earlier one, so pieces must come in ascending order of first. For a
// gap between clusters 4 and 10 with pieces from 5 and 7 and runB 9, clusters 5 and 6 take the
// first delta, 7 and 8 the second, and 9 run B's.
void PlannedFile::Arrange(const Gap& gap, const std::vector<Piece>& pieces, int64_t runB) {
  for (int64_t k = gap.firstCluster + 1; k < gap.lastCluster; ++k) {
    int64_t delta = gap.lastDelta;
    for (const Piece& piece : pieces) {
      if (k >= piece.first && k < runB) delta = piece.delta;
    }
    plan_.Set(k, delta);
  }
  FillGap(gap);
}

// A cut at firstCluster + 1 gives the whole gap to run B, and one at lastCluster gives it to run
// A.
void PlannedFile::Arrange(const Gap& gap, int64_t cut) { Arrange(gap, {{gap.firstCluster + 1, gap.firstDelta}}, cut); }

void PlannedFile::Clear(const Gap& gap) {
  for (int64_t k = gap.firstCluster + 1; k < gap.lastCluster; ++k) plan_.Set(k, std::nullopt);
  FillGap(gap);
}

void PlannedFile::FillGap(const Gap& gap) {
  // Copying is cheaper than checking, so only a sixteenth of the gap's bytes is charged.
  budget_->Charge((plan_.ClusterBegin(gap.lastCluster) - plan_.ClusterBegin(gap.firstCluster + 1)) /
                  SearchBudget::kCopiesPerCheck);
  plan_.Fill(context_.reader, bytes_, gap.firstCluster + 1, gap.lastCluster - 1);
}

void PlannedFile::CollectUsed(const Gap& gap) {
  used_.clear();
  for (int64_t k = 0; k < plan_.clusterCount(); ++k) {
    if ((k > gap.firstCluster && k < gap.lastCluster) || !plan_.delta(k)) continue;
    used_.insert(context_.grid.StartOf(plan_.MediumPosition(k, *plan_.delta(k))));
  }
}

// Needs CollectUsed for the same gap first, for IsUsed to answer rightly, and a delta on every
// cluster of the gap, since each is dereferenced.
bool PlannedFile::GapIsFree(const Gap& gap) const {
  std::unordered_set<int64_t> taken;
  for (int64_t k = gap.firstCluster + 1; k < gap.lastCluster; ++k) {
    const int64_t position = plan_.MediumPosition(k, *plan_.delta(k));
    const int64_t start = context_.grid.StartOf(position);
    // A failed insert means that two clusters of the gap fall on the same medium cluster.
    if (position < 0 || position >= context_.reader.size() || IsUsed(start) || !taken.insert(start).second ||
        !ClusterIsFree(context_.claims, context_.grid, position, context_.reader.size())) {
      return false;
    }
  }
  return true;
}

std::optional<ObjectRef> PlannedFile::FirstBadObject(int64_t first, int64_t last) {
  auto it = std::lower_bound(objects_.begin(), objects_.end(), first,
                             [](const ObjectRef& object, int64_t at) { return object.offset < at; });
  for (; it != objects_.end() && it->offset < last; ++it) {
    const ObjectVerdict verdict = CheckObject(bytes_, it->offset, it->number, it->generation, &resolver_, context_.security);
    // Charges the bytes up to where the check ended or failed, not the object's full extent.
    budget_->Charge((verdict.ok ? verdict.end : verdict.bad) - it->offset);
    // The last object is followed only up to last, as what lies beyond is outside the range asked
    // about.
    const int64_t next = std::next(it) != objects_.end() ? std::min(std::next(it)->offset, last) : last;
    if (!verdict.ok || !OnlyFillerBetween(verdict.end, next)) return *it;
  }
  return std::nullopt;
}

bool PlannedFile::OnlyFillerBetween(int64_t end, int64_t next) const {
  // An older revision's objects may stand between, each of them whole; its
  // cross-reference section or trailer may follow them.
  int64_t at = end;
  while (true) {
    PdfLexer lexer(bytes_, at);
    lexer.SkipSpace();
    if (lexer.pos() >= next) return true;
    const uint8_t c = bytes_[static_cast<size_t>(lexer.pos())];
    // Only a digit can begin an object header; anything else must be one of the section keywords,
    // and what follows the keyword is not looked at.
    if (c < '0' || c > '9') {
      return lexer.TakeKeyword("xref") || lexer.TakeKeyword("trailer") || lexer.TakeKeyword("startxref");
    }
    PdfLexer probe(bytes_, lexer.pos());
    const std::optional<ObjectHeader> header = TakeObjectHeader(probe);
    if (!header) return false;
    const ObjectVerdict verdict = CheckObject(bytes_, lexer.pos(), header->number, header->generation, &resolver_,
                                                  context_.security);
    // An older object reaching past next would overlap the object listed there.
    if (!verdict.ok || verdict.end > next) return false;
    at = verdict.end;
  }
}

}  // namespace quenrift
