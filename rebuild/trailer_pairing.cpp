#include "rebuild/trailer_pairing.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "rebuild/stream_data.h"

namespace quenrift {
namespace {

// How far before its trailer a cross-reference section is looked for.
constexpr int64_t kSectionSearch = 8 << 20;
constexpr size_t kTriesPerSection = 8;
// The bytes read for the dictionary of a cross-reference stream.
constexpr int64_t kStreamHeadBytes = 4096;

std::shared_ptr<const XrefSection> ReadSection(const RebuildContext& context, int64_t p) {
  return context.sections.Read(context.reader, p, context.windowLast);
}

struct Located {
  std::shared_ptr<const XrefSection> section;
  std::vector<FixedAnchor> fixed;
  std::optional<int64_t> trailerDelta;  // known when the section was joined to the trailer's piece
};

// A section read from the medium: where it ends there, and its delta.
struct SectionEnd {
  int64_t mediumEnd = 0;
  int64_t delta = 0;
};

// The trailer sits in the piece of the section that ends right before its
// "startxref" (a linearized file's last offset points to the section at its
// start, not to the one before the trailer).
std::optional<int64_t> TrailerDelta(const RebuildContext& context, const std::vector<SectionEnd>& ends,
                                    const ObjectIndex::Trailer& trailer) {
  for (const SectionEnd& end : ends) {
    if (end.mediumEnd > trailer.position || trailer.position - end.mediumEnd > 64) continue;
    const std::vector<uint8_t> between = context.reader.Read(end.mediumEnd, trailer.position - end.mediumEnd);
    if (std::all_of(between.begin(), between.end(), IsPdfWhiteSpace)) return end.delta;
  }
  return std::nullopt;
}

// Candidate medium positions of the section at fileOffset where a known
// delta puts it.
std::vector<int64_t> KnownCandidates(const RebuildContext& context, int64_t fileOffset,
                                     const std::vector<FixedAnchor>& known) {
  std::vector<int64_t> ordered;
  for (const FixedAnchor& anchor : known) {
    const int64_t p = context.header + fileOffset + anchor.delta;
    if (p >= context.windowFirst && p < context.windowLast && context.index.HasSectionStartAt(p) &&
        std::find(ordered.begin(), ordered.end(), p) == ordered.end()) {
      ordered.push_back(p);
    }
  }
  return ordered;
}

// After the known candidates, the indexed positions in [first, last) nearest
// to near, up to kTriesPerSection candidates in all.
void AddNearestCandidates(const RebuildContext& context, int64_t fileOffset, int64_t first, int64_t last,
                          int64_t near, std::vector<int64_t>& ordered) {
  std::vector<int64_t> positions = context.index.XrefKeywordsIn(first, last);
  for (const ObjectIndex::Object& object : context.index.ObjectsIn(first, last)) positions.push_back(object.position);
  std::erase_if(positions, [&](int64_t p) { return !context.grid.WholeClusters(p - context.header - fileOffset); });
  std::sort(positions.begin(), positions.end(), [&](int64_t a, int64_t b) {
    return std::llabs(a - near) < std::llabs(b - near);
  });
  for (int64_t p : positions) {
    if (ordered.size() >= kTriesPerSection) break;
    if (std::find(ordered.begin(), ordered.end(), p) == ordered.end()) ordered.push_back(p);
  }
}

// The first candidate, known ones before the nearest, where a section reads.
// The nearest are looked for only when no known one reads: they take a walk
// over the index around the trailer.
struct Found {
  int64_t position = 0;
  std::shared_ptr<const XrefSection> section;
};
std::optional<Found> FirstSectionAmong(const RebuildContext& context, std::vector<int64_t>& ordered,
                                       int64_t fileOffset, int64_t first, int64_t last, int64_t near,
                                       bool nearest = true) {
  for (int64_t p : ordered) {
    if (std::shared_ptr<const XrefSection> section = ReadSection(context, p)) return Found{p, std::move(section)};
  }
  if (!nearest) return std::nullopt;
  const size_t known = ordered.size();
  AddNearestCandidates(context, fileOffset, first, last, near, ordered);
  for (size_t i = known; i < ordered.size(); ++i) {
    if (std::shared_ptr<const XrefSection> section = ReadSection(context, ordered[i])) {
      return Found{ordered[i], std::move(section)};
    }
  }
  return std::nullopt;
}

// A cross-reference stream cut by a piece boundary: the head (from the
// object header) and the tail (ending with "endstream" before the trailer)
// are two fixed points; every cluster cut between them is tried.
std::optional<Located> RepairSplitStream(const RebuildContext& context, int64_t object, const ObjectIndex::Trailer& trailer) {
  const std::vector<uint8_t> head = context.reader.Read(object, kStreamHeadBytes);
  PdfLexer lexer(head, 0);
  if (!TakeObjectHeader(lexer)) return std::nullopt;
  const std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  const PdfValue* type = dictionary->Find("Type");
  const std::optional<int64_t> length = dictionary->IntegerAt("Length");
  if (type == nullptr || !type->IsName("XRef") || !length) return std::nullopt;
  std::optional<int64_t> headData = StreamDataStart(head, lexer.pos());
  if (!headData) return std::nullopt;
  int64_t dataStart = *headData;
  dataStart += object;

  const std::vector<uint8_t> end = context.reader.Read(trailer.position - 64, 64);
  const std::string_view text(reinterpret_cast<const char*>(end.data()), end.size());
  const size_t keyword = text.rfind("endstream");
  if (keyword == std::string_view::npos) return std::nullopt;
  const int64_t dataEnd = trailer.position - 64 + static_cast<int64_t>(keyword);
  for (int lineEnds = 0; lineEnds <= 2; ++lineEnds) {
    const int64_t tailEnd = dataEnd - lineEnds;
    for (int64_t cut = context.grid.StartOf(dataStart) + context.grid.unit; cut < dataStart + *length;
         cut += context.grid.unit) {
      const int64_t tailStart = tailEnd - (*length - (cut - dataStart));
      const bool apart = tailStart >= cut || trailer.end <= object;
      if (!context.grid.IsStart(tailStart) || tailStart < 0 || !apart) continue;
      std::vector<uint8_t> joined = context.reader.Read(object, cut - object);
      const std::vector<uint8_t> tail = context.reader.Read(tailStart, trailer.end - tailStart);
      joined.insert(joined.end(), tail.begin(), tail.end());
      std::optional<XrefSection> section = ParseXrefSection(joined, 0, kDocumentSizeUnknown);
      if (!section) continue;
      Located located;
      located.section = std::make_shared<const XrefSection>(std::move(*section));
      const int64_t headDelta = object - context.header - trailer.offset;
      const int64_t tailFileOffset = trailer.offset + (cut - object);
      located.fixed = {{trailer.offset, headDelta}, {tailFileOffset, tailStart - context.header - tailFileOffset}};
      located.trailerDelta = located.fixed.back().delta;
      return located;
    }
  }
  return std::nullopt;
}

// Where a classic table's entries end (its "trailer" keyword follows), from
// its "xref": the first subsection's, when head holds its head line.
std::optional<int64_t> EntriesEnd(ByteView head) {
  PdfLexer lexer(head, 0);
  if (!lexer.TakeKeyword("xref")) return std::nullopt;
  const std::optional<int64_t> first = lexer.TakeUnsigned();
  const std::optional<int64_t> count = lexer.TakeUnsigned();
  if (!first || !count || *count <= 0 || *count > kMostXrefEntries) return std::nullopt;
  size_t entries = static_cast<size_t>(lexer.pos());
  while (entries < head.size() && IsPdfWhiteSpace(head[entries])) ++entries;
  if (entries == head.size()) return std::nullopt;
  return static_cast<int64_t>(entries) + 20 * *count;
}

// The longest trailer dictionary a cut table is joined across, and how many
// cuts are tried: the head of a large table is read again for each.
constexpr int64_t kMostTrailerBytes = 4096;
constexpr int kMostTableCuts = 64;

// The table from head joined at cut to the tail from tailStart up to the
// trailer's "startxref", when that reads as one whole section.
std::optional<Located> JoinTable(const RebuildContext& context, int64_t head, int64_t cut, int64_t tailStart,
                                 int64_t fileOffset, int64_t trailerPosition) {
  std::vector<uint8_t> joined = context.reader.Read(head, cut - head);
  const std::vector<uint8_t> tail = context.reader.Read(tailStart, trailerPosition - tailStart);
  joined.insert(joined.end(), tail.begin(), tail.end());
  std::optional<XrefSection> section = ParseXrefSection(joined, 0, kDocumentSizeUnknown);
  if (!section || section->isStream ||
      !std::all_of(joined.begin() + section->end, joined.end(), IsPdfWhiteSpace)) {
    return std::nullopt;
  }
  const int64_t tailFileOffset = fileOffset + (cut - head);
  Located located;
  located.section = std::make_shared<const XrefSection>(std::move(*section));
  located.fixed = {{fileOffset, head - context.header - fileOffset},
                   {tailFileOffset, tailStart - context.header - tailFileOffset}};
  located.trailerDelta = located.fixed.back().delta;
  return located;
}

// A classic table cut by a piece boundary: the head (from "xref") and the
// tail (its trailer dictionary ending right before "startxref") are two fixed
// points. A cut among the entries tells where the tail starts (the first
// subsection says how many there are); a cut in the trailer dictionary leaves
// the few clusters before "startxref" to try. The first join that reads as a
// whole section is taken: stale bytes break its fixed-width lines, and the
// full check of the rebuild decides.
std::optional<Located> RepairSplitTable(const RebuildContext& context, int64_t head, int64_t fileOffset,
                                        int64_t trailerPosition) {
  const int64_t headCut = context.grid.StartOf(head) + context.grid.unit;
  const std::optional<int64_t> entriesEnd = EntriesEnd(context.reader.Read(head, headCut - head));
  if (!entriesEnd) return std::nullopt;
  const int64_t from = std::max(context.windowFirst, trailerPosition - kMostTrailerBytes);
  const std::vector<uint8_t> end = context.reader.Read(from, trailerPosition - from);
  const size_t keyword = std::string_view(reinterpret_cast<const char*>(end.data()), end.size()).rfind("trailer");
  int64_t cut = headCut;
  for (int tries = 0; tries < kMostTableCuts && cut - head < *entriesEnd + kMostTrailerBytes;
       ++tries, cut += context.grid.unit) {
    std::vector<int64_t> tailStarts;
    if (cut - head < *entriesEnd) {
      if (keyword == std::string_view::npos) continue;
      tailStarts.push_back(from + static_cast<int64_t>(keyword) - (*entriesEnd - (cut - head)));
    } else {
      for (int64_t start = context.grid.StartOf(trailerPosition); trailerPosition - start <= kMostTrailerBytes;
           start -= context.grid.unit) {
        tailStarts.push_back(start);
      }
    }
    for (int64_t tailStart : tailStarts) {
      const bool apart = tailStart >= cut || trailerPosition <= head;
      if (!context.grid.IsStart(tailStart) || tailStart < context.windowFirst || !apart) continue;
      if (std::optional<Located> joined = JoinTable(context, head, cut, tailStart, fileOffset, trailerPosition)) {
        return joined;
      }
    }
  }
  return std::nullopt;
}

// Whether a section, whole or cut by a piece boundary, may begin at the
// indexed position p: an "xref" keyword, or an object whose dictionary says
// it is a cross-reference stream. A dictionary longer than the head read is
// settled by reading the section itself.
bool MayBeginSection(const RebuildContext& context, int64_t p) {
  return context.sections.MayBeginSection(p, [&] {
    if (!context.index.XrefKeywordsIn(p, p + 1).empty()) return true;
    const std::vector<uint8_t> head = context.reader.Read(p, kStreamHeadBytes);
    PdfLexer lexer(head, 0);
    if (!TakeObjectHeader(lexer)) return false;
    if (const std::optional<PdfValue> dictionary = lexer.TakeValue()) {
      const PdfValue* type = dictionary->kind == PdfValue::Kind::Dictionary ? dictionary->Find("Type") : nullptr;
      return type != nullptr && type->IsName("XRef");
    }
    return context.sections.Read(context.reader, p, context.reader.size()) != nullptr;
  });
}

// Whether the stretch searched before a trailer, in the widest window, holds
// any position where a section may begin. When none does, the nearest
// candidates can give no section for any header, and are not looked for.
bool LeadsBefore(const RebuildContext& context, int64_t trailerPosition) {
  return context.sections.LeadsBeforeTrailer(trailerPosition, [&] {
    const int64_t first = trailerPosition - kSectionSearch;
    const std::vector<int64_t> keywords = context.index.XrefKeywordsIn(first, trailerPosition);
    const std::vector<ObjectIndex::Object> objects = context.index.ObjectsIn(first, trailerPosition);
    return !keywords.empty() || std::any_of(objects.rbegin(), objects.rend(), [&](const ObjectIndex::Object& object) {
      return MayBeginSection(context, object.position);
    });
  });
}

std::optional<Located> LocateLastSection(const RebuildContext& context, const ObjectIndex::Trailer& trailer) {
  const int64_t first = std::max(context.windowFirst, trailer.position - kSectionSearch);
  // Where the header's piece would hold it (a linearized file's last offset
  // points near its start), then the nearest before the trailer.
  std::vector<int64_t> candidates = KnownCandidates(context, trailer.offset, {{0, 0}});
  if (std::optional<Found> found = FirstSectionAmong(context, candidates, trailer.offset, first, trailer.position,
                                                     trailer.position, LeadsBefore(context, trailer.position))) {
    const int64_t delta = found->position - context.header - trailer.offset;
    return Located{std::move(found->section), {{trailer.offset, delta}}, std::nullopt};
  }
  for (int64_t p : candidates) {
    if (std::optional<Located> repaired = RepairSplitStream(context, p, trailer)) return repaired;
    if (std::optional<Located> repaired = RepairSplitTable(context, p, trailer.offset, trailer.position)) {
      return repaired;
    }
  }
  return std::nullopt;
}

// Merges a section's entries in, up to as many as a document may name.
void TakeEntries(const XrefSection& section, PairedTrailer& paired) {
  for (const auto& [number, entry] : section.entries) {
    if (static_cast<int64_t>(paired.entries.size()) >= kMostXrefEntries) return;
    if (!entry.IsFree()) paired.entries.emplace(number, entry);
  }
}

// Reads the older sections on the chain; one that cannot be found is left out.
void FollowChain(const RebuildContext& context, const XrefSection& last, PairedTrailer& paired,
                 std::vector<SectionEnd>& ends) {
  std::vector<int64_t> pending;
  auto queue = [&](const XrefSection& section) {
    if (section.prev) pending.push_back(*section.prev);
    if (section.xrefStm) pending.push_back(*section.xrefStm);
  };
  queue(last);
  std::set<int64_t> seen(paired.sectionOffsets.begin(), paired.sectionOffsets.end());
  while (!pending.empty() && seen.size() < 256) {
    const int64_t offset = pending.back();
    pending.pop_back();
    if (!seen.insert(offset).second) continue;
    const int64_t first = std::max(context.windowFirst, paired.position - 2 * kSectionSearch);
    const int64_t last = std::min(context.windowLast, paired.position + kSectionSearch);
    std::vector<int64_t> candidates = KnownCandidates(context, offset, paired.fixed);
    const std::optional<Found> found = FirstSectionAmong(context, candidates, offset, first, last, paired.position);
    std::optional<Located> repaired;
    if (found) {
      repaired = Located{found->section, {{offset, found->position - context.header - offset}}, std::nullopt};
      ends.push_back({found->position + found->section->end, repaired->fixed.front().delta});
    } else {
      // A linearized file's main table lies last, right before the trailer,
      // and a piece boundary may cut it.
      for (size_t i = 0; i < candidates.size() && !repaired; ++i) {
        repaired = RepairSplitTable(context, candidates[i], offset, paired.position);
      }
      if (!repaired) continue;
      ends.push_back({paired.position, *repaired->trailerDelta});
    }
    paired.sectionOffsets.push_back(offset);
    paired.fixed.insert(paired.fixed.end(), repaired->fixed.begin(), repaired->fixed.end());
    TakeEntries(*repaired->section, paired);
    queue(*repaired->section);
  }
}

bool FirstClusterInPlace(const RebuildContext& context, const PairedTrailer& paired) {
  const int64_t firstClusterEnd = context.grid.unit - context.grid.Remainder(context.header);
  for (const auto& [number, entry] : paired.entries) {
    const std::optional<int64_t> offset = entry.offset();
    if (!offset || *offset >= firstClusterEnd) continue;
    if (!context.index.HasObjectAt(context.header + *offset, number, entry.generation())) return false;
  }
  return true;
}

// How many of the trailer's objects, from the first in the file on, stand at
// their offsets after the header unbroken.
int64_t EntriesInPlace(const RebuildContext& context, const PairedTrailer& paired) {
  std::vector<std::pair<int64_t, int64_t>> byOffset;  // offset, number
  for (const auto& [number, entry] : paired.entries) {
    if (const std::optional<int64_t> offset = entry.offset()) byOffset.emplace_back(*offset, number);
  }
  std::sort(byOffset.begin(), byOffset.end());
  int64_t count = 0;
  for (const auto& [offset, number] : byOffset) {
    if (!context.index.HasObjectAt(context.header + offset, number, paired.entries.at(number).generation())) break;
    ++count;
  }
  return count;
}

// The trailers in the window that may pair with the header, by position: any
// with a place before it where a section may begin, and the others whose
// "startxref" names an offset that lies in the window after the header.
std::vector<ObjectIndex::Trailer> TrailersToPair(const RebuildContext& context) {
  using Trailer = ObjectIndex::Trailer;
  const SectionCache::TrailerSplit& split = context.sections.SplitTrailers([&] {
    SectionCache::TrailerSplit parts;
    for (const Trailer& trailer : context.index.TrailersIn(0, context.reader.size())) {
      (LeadsBefore(context, trailer.position) ? parts.led : parts.unled).push_back(trailer);
    }
    std::stable_sort(parts.unled.begin(), parts.unled.end(),
                     [](const Trailer& a, const Trailer& b) { return a.offset < b.offset; });
    return parts;
  });
  const auto byPosition = [](const Trailer& trailer, int64_t at) { return trailer.position < at; };
  const auto byOffset = [](const Trailer& trailer, int64_t at) { return trailer.offset < at; };
  std::vector<Trailer> trailers;
  for (auto it = std::lower_bound(split.led.begin(), split.led.end(), context.windowFirst, byPosition);
       it != split.led.end() && it->position < context.windowLast; ++it) {
    trailers.push_back(*it);
  }
  const int64_t fewest = context.windowFirst - context.header;
  for (auto it = std::lower_bound(split.unled.begin(), split.unled.end(), fewest, byOffset);
       it != split.unled.end() && it->offset < context.windowLast - context.header; ++it) {
    if (it->position >= context.windowFirst && it->position < context.windowLast) trailers.push_back(*it);
  }
  std::sort(trailers.begin(), trailers.end(), [](const Trailer& a, const Trailer& b) { return a.position < b.position; });
  return trailers;
}

}  // namespace

std::vector<PairedTrailer> PairTrailers(const RebuildContext& context) {
  std::vector<PairedTrailer> paired;
  for (const ObjectIndex::Trailer& trailer : TrailersToPair(context)) {
    if (trailer.offset <= 0) continue;
    std::optional<Located> located = LocateLastSection(context, trailer);
    if (!located) continue;
    const int64_t lastDelta = located->fixed.front().delta;
    std::vector<SectionEnd> ends = {{context.header + trailer.offset + lastDelta + located->section->end, lastDelta}};
    // A section with no older ones must end right before the trailer; most
    // trailers in the window are other documents', and this says so at once.
    const bool chained = located->section->prev || located->section->xrefStm;
    if (!located->trailerDelta && !chained && !TrailerDelta(context, ends, trailer)) continue;
    PairedTrailer candidate;
    candidate.position = trailer.position;
    candidate.fixed = {{0, 0}};
    candidate.fixed.insert(candidate.fixed.end(), located->fixed.begin(), located->fixed.end());
    candidate.sectionOffsets.push_back(trailer.offset);
    TakeEntries(*located->section, candidate);
    FollowChain(context, *located->section, candidate, ends);
    // "startxref" follows the end of a section of the chain; a trailer that
    // follows none read for this header is another document's.
    const std::optional<int64_t> trailerDelta =
        located->trailerDelta ? located->trailerDelta : TrailerDelta(context, ends, trailer);
    if (!trailerDelta) continue;
    candidate.fileLength = trailer.end - context.header - *trailerDelta;
    candidate.fixed.push_back({trailer.position - context.header - *trailerDelta, *trailerDelta});
    // A document longer than the window searched cannot be placed in it.
    const bool fits = candidate.fileLength > trailer.offset &&
                      candidate.fileLength <= context.windowLast - context.windowFirst;
    if (!fits || candidate.entries.empty() || !FirstClusterInPlace(context, candidate)) {
      continue;
    }
    // A trailer whose objects also lie in place after another PDF's header
    // stays a candidate, even where they fit that one for longer: documents of
    // one maker agree in their first objects, and a header whose own body is
    // lost fits another's end no worse. The full check of the rebuild, the
    // refusal of another's body and the test for a shared first piece decide.
    candidate.inPlace = EntriesInPlace(context, candidate);
    paired.push_back(std::move(candidate));
  }
  // An older revision's trailer is on a newer one's chain; only the newest is wanted.
  std::vector<PairedTrailer> newest;
  for (const PairedTrailer& older : paired) {
    const bool onAnotherChain = std::any_of(paired.begin(), paired.end(), [&](const PairedTrailer& newer) {
      return &newer != &older && std::find(newer.sectionOffsets.begin() + 1, newer.sectionOffsets.end(),
                                           older.sectionOffsets.front()) != newer.sectionOffsets.end();
    });
    if (!onAnotherChain) newest.push_back(older);
  }
  paired = std::move(newest);
  std::stable_sort(paired.begin(), paired.end(), [&](const PairedTrailer& a, const PairedTrailer& b) {
    if (a.inPlace != b.inPlace) return a.inPlace > b.inPlace;
    const bool aAfter = a.position >= context.header;
    const bool bAfter = b.position >= context.header;
    if (aAfter != bAfter) return aAfter;
    return std::llabs(a.position - context.header) < std::llabs(b.position - context.header);
  });
  return paired;
}

}  // namespace quenrift
