#include "rebuild/pdf_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "rebuild/ascii85.h"
#include "rebuild/flate.h"
#include "rebuild/jpeg_syntax.h"
#include "rebuild/pdf_signature.h"
#include "rebuild/stop_probe.h"
#include "rebuild/xref_parser.h"

namespace quenrift {
namespace {

// What an object stream keeps of its output, at most: the members' numbers
// and offsets lead it, and only integers (indirect lengths) are read from it.
constexpr int64_t kMostObjectStreamBytes = 64 << 20;

// An object named in the cross-reference data as a member of an object
// stream: whether the stream lists it at its index, and its value when that
// is an integer.
struct Member {
  bool inPlace = false;
  std::optional<int64_t> integer;
};

// A type-2 entry waiting for its container to be read.
struct MemberRef {
  int64_t container = 0;
  int64_t index = 0;
  int64_t number = 0;
  bool operator<(const MemberRef& other) const {
    return container != other.container ? container < other.container : index < other.index;
  }
};

// Reads the object stream at offset and settles the members refs names in
// it (sorted by index). The stream's output is dropped afterwards: one is held
// at a time, whatever the number of streams.
void SettleMembers(ByteView file, int64_t offset, int64_t number, int64_t generation, std::span<const MemberRef> refs,
                   const PdfSecurity& security, std::unordered_map<int64_t, Member>& members) {
  PdfLexer lexer(file, offset);
  const std::optional<ObjectHeader> header = TakeObjectHeader(lexer);
  if (!header || header->number != number || header->generation != generation) return;
  const std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary) return;
  const std::optional<StreamSpan> span = LocateStreamData(file, lexer.pos(), *dictionary, nullptr);
  if (!span) return;
  const int64_t keep = std::min(kMostObjectStreamBytes, std::max(kInflatedFloor, kInflatedPerStoredByte * span->length));
  const ByteView stored = file.subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length));
  std::vector<uint8_t> decrypted;
  const std::optional<ByteView> clear = StreamInClear(security, number, generation, *dictionary, stored, decrypted);
  if (!clear) return;
  const std::optional<std::vector<uint8_t>> decoded = DecodeStream(*dictionary, *clear, static_cast<size_t>(keep));
  const std::optional<int64_t> count = dictionary->IntegerAt("N");
  const std::optional<int64_t> first = dictionary->IntegerAt("First");
  if (!decoded || !count || !first || *count < 0 || *first < 0) return;
  const ByteView bytes(*decoded);
  // Less than asked for is all of it; otherwise what lies past the kept bytes
  // cannot be judged, and is not held against the stream.
  const bool whole = bytes.size() < static_cast<size_t>(keep);
  const int64_t end = whole ? static_cast<int64_t>(bytes.size()) : INT64_MAX;
  // Every pair must read and point inside the stream, as in a sound one; the
  // members asked about are settled on the way.
  PdfLexer pairs(bytes, 0);
  std::vector<std::pair<int64_t, int64_t>> listed;  // ref, offset in bytes
  size_t next = 0;
  for (int64_t i = 0; i < *count; ++i) {
    const std::optional<int64_t> member = pairs.TakeUnsigned();
    const std::optional<int64_t> at = member ? pairs.TakeUnsigned() : std::nullopt;
    // Pairs past the kept output cannot be judged: the members listed there stay unsettled.
    if (!at && !whole) break;
    if (!at || *first + *at >= end) return;
    while (next < refs.size() && refs[next].index < i) ++next;
    for (size_t r = next; r < refs.size() && refs[r].index == i; ++r) {
      if (refs[r].number == *member) listed.emplace_back(static_cast<int64_t>(r), *first + *at);
    }
  }
  for (const auto& [r, at] : listed) {
    Member& settled = members[refs[static_cast<size_t>(r)].number];
    settled.inPlace = true;
    // An integer read near the end of a cut output may be cut too.
    if (!whole && at + 64 > static_cast<int64_t>(bytes.size())) continue;
    PdfLexer value(bytes, at);
    value.SkipSpace();
    if (value.pos() >= static_cast<int64_t>(bytes.size())) continue;
    const uint8_t c = bytes[static_cast<size_t>(value.pos())];
    if ((c < '0' || c > '9') && c != '-' && c != '+') continue;
    const std::optional<PdfValue> read = value.TakeValue();
    if (read && read->kind == PdfValue::Kind::Integer) settled.integer = read->integer;
  }
}

// What is wrong first in a stream's data: where in the stored data, and what.
struct DataFault {
  int64_t offset = 0;
  PdfDamageKind damage = PdfDamageKind::None;
};

// Checks a stream's data, decrypted first when the document encrypts it: Flate
// must inflate with its checksum, a JPEG decode to its end, unfiltered
// metadata be text.
std::optional<DataFault> FirstFaultInData(const PdfSecurity& security, int64_t number, int64_t generation,
                                          const PdfValue& dictionary, ByteView stored) {
  std::vector<uint8_t> decrypted;
  const std::optional<ByteView> clear = StreamInClear(security, number, generation, dictionary, stored, decrypted);
  if (!clear) return DataFault{0, PdfDamageKind::EncryptedData};
  const ByteView data = *clear;
  auto storedOffset = [&](int64_t offset) {
    return clear->data() == stored.data() ? offset : security.decryption->StoredOffsetOf(offset);
  };
  if (FirstFilterIsFlate(dictionary)) {
    const FlateCheck inflated = CheckFlate(data, 0);
    if (!inflated.good) return DataFault{storedOffset(inflated.consumed), PdfDamageKind::FlateData};
  }
  // ASCII base-85 text before Flate data: the text must be base 85, and what
  // it decodes to must inflate with its checksum.
  if (FirstFilterIs(dictionary, "ASCII85Decode")) {
    const Ascii85Data text = DecodeAscii85(data);
    if (text.firstBad) return DataFault{storedOffset(*text.firstBad), PdfDamageKind::Ascii85Data};
    if (FilterIs(dictionary, 1, "FlateDecode")) {
      const FlateCheck inflated = CheckFlate(text.decoded, 0);
      if (!inflated.good) return DataFault{storedOffset(text.DataOffsetOf(inflated.consumed)), PdfDamageKind::FlateData};
    }
  }
  // A JPEG has no checksum either, but its coded data must decode to its end.
  if (FirstFilterIs(dictionary, "DCTDecode")) {
    if (const std::optional<size_t> undecodable = FirstBadJpegByte(data)) {
      return DataFault{storedOffset(static_cast<int64_t>(*undecodable)), PdfDamageKind::JpegData};
    }
  }
  // Unfiltered metadata has no checksum, but it is text.
  if (const std::optional<size_t> nonText = FirstNonTextInXml(dictionary, data)) {
    return DataFault{storedOffset(static_cast<int64_t>(*nonText)), PdfDamageKind::MetadataText};
  }
  return std::nullopt;
}

// About a millisecond of checking small objects.
constexpr size_t kObjectsBetweenStopPolls = 1024;

class DocumentChecker {
 public:
  DocumentChecker(ByteView file, const XrefTable& table, const PdfSecurity& security)
      : file_(file), table_(table), security_(security) {
    resolver_ = [this](int64_t number, int64_t generation) { return ResolveInteger(number, generation); };
  }

  // The first bad offset and what was wrong there, or nothing when every
  // object checked out.
  std::optional<std::pair<int64_t, PdfDamage>> FirstBadObject() {
    ReadObjectStreams();
    std::vector<std::pair<int64_t, int64_t>> inFile;  // offset, number
    for (const auto& [number, entry] : table_.entries) {
      if (const std::optional<int64_t> offset = entry.offset()) inFile.emplace_back(*offset, number);
    }
    std::sort(inFile.begin(), inFile.end());
    std::optional<std::pair<int64_t, PdfDamage>> firstBad;
    size_t checked = 0;
    for (const auto& [offset, number] : inFile) {
      // A document of millions of small objects checks for seconds without
      // inflating anything: a stop is heard between its objects too.
      if (++checked % kObjectsBetweenStopPolls == 0) StopProbe::Poll();
      const int64_t generation = table_.entries.at(number).generation();
      const ObjectVerdict verdict = CheckObject(file_, offset, number, generation, &resolver_, &security_);
      if (!verdict.ok) {
        firstBad = {verdict.bad, {verdict.damage, number}};
        break;
      }
    }
    // Without the key no object stream reads, and its members cannot be judged.
    for (const auto& [number, entry] : table_.entries) {
      const std::optional<int64_t> container = entry.streamNumber();
      if (!container || MemberInPlace(number) || security_.encryption == PdfEncryption::NoKey) continue;
      const int64_t bad = ContainerOffset(*container).value_or(0);
      if (!firstBad || bad < firstBad->first) firstBad = {bad, {PdfDamageKind::MemberMissing, number}};
    }
    return firstBad;
  }

 private:
  std::optional<int64_t> ContainerOffset(int64_t container) const {
    const auto found = table_.entries.find(container);
    if (found == table_.entries.end()) return std::nullopt;
    return found->second.offset();
  }

  // Reads each object stream once, in turn, for the members named in it.
  void ReadObjectStreams() {
    std::vector<MemberRef> refs;
    for (const auto& [number, entry] : table_.entries) {
      const std::optional<int64_t> container = entry.streamNumber();
      if (container && *entry.indexInStream() >= 0) refs.push_back({*container, *entry.indexInStream(), number});
    }
    std::sort(refs.begin(), refs.end());
    for (size_t begin = 0; begin < refs.size();) {
      size_t end = begin;
      while (end < refs.size() && refs[end].container == refs[begin].container) ++end;
      const int64_t container = refs[begin].container;
      if (const std::optional<int64_t> offset = ContainerOffset(container)) {
        SettleMembers(file_, *offset, container, table_.entries.at(container).generation(),
                      std::span<const MemberRef>(refs).subspan(begin, end - begin), security_, members_);
      }
      begin = end;
    }
  }

  bool MemberInPlace(int64_t number) const {
    const auto found = members_.find(number);
    return found != members_.end() && found->second.inPlace;
  }

  std::optional<int64_t> ResolveInteger(int64_t number, int64_t generation) {
    const auto found = table_.entries.find(number);
    if (found == table_.entries.end()) return std::nullopt;
    const XrefEntry& entry = found->second;
    if (const std::optional<int64_t> offset = entry.offset()) {
      if (entry.generation() != generation) return std::nullopt;
      return ReadIntegerObject(file_, *offset, number, generation);
    }
    const auto member = members_.find(number);
    if (member == members_.end() || !member->second.inPlace) return std::nullopt;
    return member->second.integer;
  }

  ByteView file_;
  const XrefTable& table_;
  const PdfSecurity& security_;
  LengthResolver resolver_;
  std::unordered_map<int64_t, Member> members_;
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
                          const LengthResolver* resolver, const PdfSecurity* security) {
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
  verdict.damage = PdfDamageKind::ObjectValue;
  if (!value) return verdict;
  if (value->kind == PdfValue::Kind::Dictionary && StreamFollows(file, lexer.pos())) {
    const std::optional<StreamSpan> span = LocateStreamData(file, lexer.pos(), *value, resolver);
    verdict.damage = PdfDamageKind::StreamLength;
    if (!span) return verdict;
    const ByteView stored = file.subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length));
    if (security == nullptr || security->encryption != PdfEncryption::NoKey) {
      const PdfSecurity inClear;
      if (const std::optional<DataFault> fault =
              FirstFaultInData(security ? *security : inClear, number, generation, *value, stored)) {
        verdict.bad = span->dataStart + fault->offset;
        verdict.damage = fault->damage;
        return verdict;
      }
    }
    lexer.set_pos(span->end);
  }
  verdict.bad = lexer.pos();
  verdict.damage = PdfDamageKind::EndobjMissing;
  if (!lexer.TakeKeyword("endobj")) return verdict;
  verdict.ok = true;
  verdict.damage = PdfDamageKind::None;
  verdict.end = lexer.pos();
  return verdict;
}

PdfVerdict CheckPdf(ByteView file, const PdfPasswords& passwords) {
  PdfVerdict verdict;
  verdict.damage.kind = PdfDamageKind::NoHeader;
  if (file.size() < 5 || std::memcmp(file.data(), "%PDF-", 5) != 0) return verdict;
  const std::optional<StartXref> startXref = FindLastStartXref(file);
  if (!startXref) {
    verdict.firstBad = static_cast<int64_t>(file.size());
    verdict.damage.kind = PdfDamageKind::NoStartXref;
    return verdict;
  }
  const XrefChain chain = ReadXrefChain(file, startXref->offset);
  if (!chain.table || chain.table->entries.empty()) {
    verdict.firstBad = std::clamp<int64_t>(chain.table ? startXref->offset : chain.badOffset, 0,
                                           static_cast<int64_t>(file.size()));
    verdict.damage.kind = PdfDamageKind::CrossReference;
    return verdict;
  }
  const PdfSecurity security = ReadSecurity(file, startXref->offset, chain.table->entries, passwords);
  verdict.encryption = security.encryption;
  DocumentChecker checker(file, *chain.table, security);
  if (const std::optional<std::pair<int64_t, PdfDamage>> bad = checker.FirstBadObject()) {
    verdict.firstBad = bad->first;
    verdict.damage = bad->second;
    return verdict;
  }
  const PdfSignature signature = CheckSignature(file);
  verdict.signature = signature.state;
  if (signature.state == PdfSignatureState::DigestDiffers) {
    verdict.firstBad = signature.at;
    verdict.damage.kind = PdfDamageKind::SignatureDigest;
    return verdict;
  }
  // Without the key the streams gave no evidence: the document is not intact.
  verdict.intact = security.encryption != PdfEncryption::NoKey;
  verdict.damage.kind = PdfDamageKind::None;
  return verdict;
}

}  // namespace quenrift
