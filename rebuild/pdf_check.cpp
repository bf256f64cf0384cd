#include "rebuild/pdf_check.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "rebuild/flate.h"
#include "rebuild/xref_parser.h"

namespace quenrift {
namespace {

// The members of one object stream: their numbers and where each starts.
struct ObjectStream {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<int64_t, int64_t>> members;  // number, offset in bytes
};

std::optional<ObjectStream> ReadObjectStream(ByteView file, int64_t offset, int64_t number, int64_t generation) {
  PdfLexer lexer(file, offset);
  const std::optional<ObjectHeader> header = TakeObjectHeader(lexer);
  if (!header || header->number != number || header->generation != generation) return std::nullopt;
  const std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  const std::optional<StreamSpan> span = LocateStreamData(file, lexer.pos(), *dictionary, nullptr);
  if (!span) return std::nullopt;
  std::optional<std::vector<uint8_t>> decoded = DecodeStream(
      *dictionary, file.subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length)));
  const std::optional<int64_t> count = dictionary->IntegerAt("N");
  const std::optional<int64_t> first = dictionary->IntegerAt("First");
  if (!decoded || !count || !first || *count < 0 || *first < 0) return std::nullopt;
  ObjectStream stream;
  stream.bytes = std::move(*decoded);
  const ByteView bytes(stream.bytes);
  PdfLexer pairs(bytes, 0);
  for (int64_t i = 0; i < *count; ++i) {
    const std::optional<int64_t> member = pairs.TakeUnsigned();
    const std::optional<int64_t> at = member ? pairs.TakeUnsigned() : std::nullopt;
    if (!at || *first + *at >= static_cast<int64_t>(bytes.size())) return std::nullopt;
    stream.members.emplace_back(*member, *first + *at);
  }
  return stream;
}

class DocumentChecker {
 public:
  DocumentChecker(ByteView file, const XrefTable& table) : file_(file), table_(table) {
    resolver_ = [this](int64_t number, int64_t generation) { return ResolveInteger(number, generation); };
  }

  // The first bad offset, or nothing when every object checked out.
  std::optional<int64_t> FirstBadObject() {
    std::vector<std::pair<int64_t, int64_t>> inFile;  // offset, number
    for (const auto& [number, entry] : table_.entries) {
      if (entry.type == 1) inFile.emplace_back(entry.field2, number);
    }
    std::sort(inFile.begin(), inFile.end());
    std::optional<int64_t> firstBad;
    for (const auto& [offset, number] : inFile) {
      const ObjectVerdict verdict = CheckObject(file_, offset, number, table_.entries.at(number).field3, &resolver_);
      if (!verdict.ok) {
        firstBad = verdict.bad;
        break;
      }
    }
    for (const auto& [number, entry] : table_.entries) {
      if (entry.type != 2 || MemberInPlace(number, entry)) continue;
      const int64_t bad = ContainerOffset(entry.field2).value_or(0);
      firstBad = std::min(firstBad.value_or(bad), bad);
    }
    return firstBad;
  }

 private:
  std::optional<int64_t> ContainerOffset(int64_t container) const {
    const auto found = table_.entries.find(container);
    if (found == table_.entries.end() || found->second.type != 1) return std::nullopt;
    return found->second.field2;
  }

  const ObjectStream* Container(int64_t container) {
    const auto cached = streams_.find(container);
    if (cached != streams_.end()) return cached->second ? &*cached->second : nullptr;
    std::optional<ObjectStream> stream;
    if (const std::optional<int64_t> offset = ContainerOffset(container)) {
      stream = ReadObjectStream(file_, *offset, container, table_.entries.at(container).field3);
    }
    const auto inserted = streams_.emplace(container, std::move(stream)).first;
    return inserted->second ? &*inserted->second : nullptr;
  }

  bool MemberInPlace(int64_t number, const XrefEntry& entry) {
    const ObjectStream* stream = Container(entry.field2);
    if (stream == nullptr || entry.field3 < 0 || entry.field3 >= static_cast<int64_t>(stream->members.size())) {
      return false;
    }
    return stream->members[static_cast<size_t>(entry.field3)].first == number;
  }

  std::optional<int64_t> ResolveInteger(int64_t number, int64_t generation) {
    const auto found = table_.entries.find(number);
    if (found == table_.entries.end()) return std::nullopt;
    const XrefEntry& entry = found->second;
    if (entry.type == 1) {
      if (entry.field3 != generation) return std::nullopt;
      return ReadIntegerObject(file_, entry.field2, number, generation);
    }
    if (!MemberInPlace(number, entry)) return std::nullopt;
    const ObjectStream& stream = *Container(entry.field2);
    PdfLexer lexer(ByteView(stream.bytes), stream.members[static_cast<size_t>(entry.field3)].second);
    const std::optional<PdfValue> value = lexer.TakeValue();
    if (!value || value->kind != PdfValue::Kind::Integer) return std::nullopt;
    return value->integer;
  }

  ByteView file_;
  const XrefTable& table_;
  LengthResolver resolver_;
  std::map<int64_t, std::optional<ObjectStream>> streams_;
};

}  // namespace

std::optional<int64_t> ReadIntegerObject(ByteView file, int64_t offset, int64_t number, int64_t generation) {
  if (offset < 0 || offset >= static_cast<int64_t>(file.size())) return std::nullopt;
  PdfLexer lexer(file, offset);
  const std::optional<ObjectHeader> header = TakeObjectHeader(lexer);
  if (!header || header->number != number || header->generation != generation) return std::nullopt;
  const std::optional<PdfValue> value = lexer.TakeValue();
  if (!value || value->kind != PdfValue::Kind::Integer || !lexer.TakeKeyword("endobj")) return std::nullopt;
  return value->integer;
}

ObjectVerdict CheckObject(ByteView file, int64_t offset, int64_t number, int64_t generation,
                          const LengthResolver* resolver) {
  ObjectVerdict verdict;
  verdict.bad = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(file.size()));
  if (offset < 0 || offset >= static_cast<int64_t>(file.size())) return verdict;
  const uint8_t first = file[static_cast<size_t>(offset)];
  if (first < '0' || first > '9') return verdict;
  PdfLexer lexer(file, offset);
  const std::optional<ObjectHeader> header = TakeObjectHeader(lexer);
  if (!header || header->number != number || header->generation != generation) return verdict;
  const std::optional<PdfValue> value = lexer.TakeValue();
  verdict.bad = lexer.pos();
  if (!value) return verdict;
  if (value->kind == PdfValue::Kind::Dictionary && StreamFollows(file, lexer.pos())) {
    const std::optional<StreamSpan> span = LocateStreamData(file, lexer.pos(), *value, resolver);
    if (!span) return verdict;
    const ByteView data = file.subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length));
    if (FirstFilterIsFlate(*value)) {
      const InflateOutcome inflated = InflateWhole(data, false);
      if (!inflated.ended) {
        verdict.bad = span->dataStart + inflated.consumed;
        return verdict;
      }
    }
    // Unfiltered metadata has no checksum, but it is text.
    if (const std::optional<size_t> nonText = FirstNonTextInXml(*value, data)) {
      verdict.bad = span->dataStart + static_cast<int64_t>(*nonText);
      return verdict;
    }
    lexer.set_pos(span->end);
  }
  verdict.bad = lexer.pos();
  if (!lexer.TakeKeyword("endobj")) return verdict;
  verdict.ok = true;
  verdict.end = lexer.pos();
  return verdict;
}

PdfVerdict CheckPdf(ByteView file) {
  PdfVerdict verdict;
  if (file.size() < 5 || std::memcmp(file.data(), "%PDF-", 5) != 0) return verdict;
  const std::optional<StartXref> startXref = FindLastStartXref(file);
  if (!startXref) {
    verdict.firstBad = static_cast<int64_t>(file.size());
    return verdict;
  }
  const XrefChain chain = ReadXrefChain(file, startXref->offset);
  if (!chain.table || chain.table->entries.empty()) {
    verdict.firstBad = std::clamp<int64_t>(chain.table ? startXref->offset : chain.badOffset, 0,
                                           static_cast<int64_t>(file.size()));
    return verdict;
  }
  DocumentChecker checker(file, *chain.table);
  if (const std::optional<int64_t> bad = checker.FirstBadObject()) {
    verdict.firstBad = *bad;
    return verdict;
  }
  verdict.intact = true;
  return verdict;
}

}  // namespace quenrift
