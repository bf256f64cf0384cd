/*
 * Gathers a PDF's title, author, creation date and page count by following references from its
 * last trailer. ReadDocumentFacts finds the cross-reference table, trailer and encryption state
 * first, since the later lookups depend on them. Resolve and ResolveAt turn a reference into a
 * dictionary through that table, and TextAt decrypts and converts its strings. MetadataPacket is
 * the fallback: it is read when the information dictionary leaves one of the three texts unknown.
 * A step that fails yields an empty optional, so one unreadable object costs just the facts that
 * hang on it.
 */
#include "rebuild/document_facts.h"

#include "rebuild/flate.h"
#include "rebuild/pdf_check.h"
#include "rebuild/pdf_security.h"
#include "rebuild/stream_data.h"
#include "rebuild/xmp_facts.h"
#include "rebuild/xref_parser.h"
#include "support/utf8_append.h"

namespace quenrift {
namespace {

// A dictionary object a reference names, when the object stands at the
// offset the table gives it (not inside an object stream), and where the
// dictionary ends.
struct ResolvedDictionary {
  PdfValue dictionary;
  int64_t end = 0;
};
// Accepts a null reference, so the result of Find can be passed straight in.
std::optional<ResolvedDictionary> ResolveAt(ByteView file, const XrefTable& table, const PdfValue* reference) {
  if (reference == nullptr || reference->kind != PdfValue::Kind::Reference) return std::nullopt;
  const auto entry = table.entries.find(reference->integer);
  if (entry == table.entries.end() || !entry->second.offset()) return std::nullopt;
  PdfLexer lexer(file, *entry->second.offset());
  const std::optional<ObjectHeader> header = TakeObjectHeader(lexer);
  // The object at the offset must carry the number asked for; a table whose offsets are off would
  // otherwise yield some other object's dictionary.
  if (!header || header->number != reference->integer) return std::nullopt;
  std::optional<PdfValue> value = lexer.TakeValue();
  if (!value || value->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  // The lexer now stands just past the dictionary, where MetadataPacket starts looking for the
  // stream's data.
  return ResolvedDictionary{std::move(*value), lexer.pos()};
}

std::optional<PdfValue> Resolve(ByteView file, const XrefTable& table, const PdfValue* reference) {
  std::optional<ResolvedDictionary> resolved = ResolveAt(file, table, reference);
  if (!resolved) return std::nullopt;
  return std::move(resolved->dictionary);
}

// Metadata packets are a few KiB; one inflated past this is not read.
constexpr size_t kLargestMetadataPacket = 4 << 20;

// The XMP packet the catalogue's /Metadata stream holds, unfiltered or
// Flate-compressed; nothing when it cannot be read whole.
std::optional<std::string> MetadataPacket(ByteView file, const XrefTable& table, const PdfValue& catalogue,
                                          const PdfSecurity& security) {
  const PdfValue* reference = catalogue.Find("Metadata");
  const std::optional<ResolvedDictionary> metadata = ResolveAt(file, table, reference);
  // Past this point reference is not null, as ResolveAt refuses a null one; the dereferences below
  // rely on that.
  if (!metadata) return std::nullopt;
  // A stream's /Length may itself be a reference to an integer object, which is looked up in the
  // same table.
  const LengthResolver length = [&](int64_t number, int64_t generation) -> std::optional<int64_t> {
    const auto entry = table.entries.find(number);
    if (entry == table.entries.end() || !entry->second.offset()) return std::nullopt;
    return ReadIntegerObject(file, *entry->second.offset(), number, generation);
  };
  const std::optional<StreamSpan> span = LocateStreamData(file, metadata->end, metadata->dictionary, &length);
  if (!span) return std::nullopt;
  // Declared out here so that a view into it stays valid for as long as data is used.
  std::vector<uint8_t> decrypted;
  // Decryption comes before the filter: a PDF stream is compressed first and encrypted after.
  const std::optional<ByteView> clear =
      StreamInClear(security, reference->integer, reference->generation, metadata->dictionary,
                    file.subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length)), decrypted);
  if (!clear) return std::nullopt;
  const ByteView data = *clear;
  const PdfValue* filter = metadata->dictionary.Find("Filter");
  if (filter == nullptr) {
    if (data.size() > kLargestMetadataPacket) return std::nullopt;
    return std::string(data.begin(), data.end());
  }
  // A filter array is accepted with a single entry; in a longer chain, inflating would leave data
  // that is still encoded.
  if (!FirstFilterIsFlate(metadata->dictionary) || (filter->kind == PdfValue::Kind::Array && filter->items.size() != 1)) {
    return std::nullopt;
  }
  const InflateOutcome inflated = InflateWhole(data, true, kLargestMetadataPacket);
  // Output that stopped at the size limit or at damage is dropped rather than read as a partial
  // packet.
  if (!inflated.ended) return std::nullopt;
  return std::string(inflated.output.begin(), inflated.output.end());
}

// A text string of the dictionary of object reference, decrypted in an
// encrypted document; nothing when it is encrypted and no key was found.
std::optional<std::string> TextAt(const PdfValue& dictionary, std::string_view key, const PdfValue& reference,
                                  const PdfSecurity& security) {
  const PdfValue* value = dictionary.Find(key);
  if (value == nullptr || value->kind != PdfValue::Kind::String) return std::nullopt;
  if (security.encryption == PdfEncryption::None) return TextStringToUtf8(value->text);
  if (!security.decryption) return std::nullopt;
  const std::optional<std::vector<uint8_t>> clear = security.decryption->DecryptString(
      reference.integer, reference.generation,
      ByteView(reinterpret_cast<const uint8_t*>(value->text.data()), value->text.size()));
  if (!clear) return std::nullopt;
  return TextStringToUtf8(std::string(clear->begin(), clear->end()));
}

}  // namespace

std::string TextStringToUtf8(const std::string& bytes) {
  std::string out;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
    // Takes two bytes at a time, high byte first; an odd last byte is ignored. The casts to
    // uint8_t keep bytes from 0x80 up from turning negative.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      uint32_t unit = static_cast<uint8_t>(bytes[i]) << 8 | static_cast<uint8_t>(bytes[i + 1]);
      if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
        const uint32_t low = static_cast<uint8_t>(bytes[i + 2]) << 8 | static_cast<uint8_t>(bytes[i + 3]);
        if (low >= 0xDC00 && low < 0xE000) {
          // Joins a surrogate pair: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200, or U+1F600. The
          // extra step of i skips the low half.
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      // A joined pair is 0x10000 or more, so what is still in the surrogate range here has no
      // partner and becomes the replacement character.
      AppendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return out;
  }
  // Outside ASCII the single-byte encoding is close to Latin-1.
  for (const char c : bytes) AppendUtf8(out, static_cast<uint8_t>(c));
  return out;
}

DocumentFacts ReadDocumentFacts(ByteView file) {
  DocumentFacts facts;
  const std::optional<StartXref> startXref = FindLastStartXref(file);
  if (!startXref) return facts;
  const XrefChain chain = ReadXrefChain(file, startXref->offset);
  const std::optional<PdfValue> trailer = TrailerAt(file, startXref->offset);
  // Without both the table and the trailer no reference can be followed, so the facts are returned
  // unknown.
  if (!chain.table || !trailer) return facts;
  const PdfSecurity security = ReadSecurity(file, startXref->offset, chain.table->entries, {});
  const PdfValue* infoReference = trailer->Find("Info");
  // When this resolves, infoReference is not null and can be dereferenced for TextAt.
  if (const std::optional<PdfValue> info = Resolve(file, *chain.table, infoReference)) {
    facts.title = TextAt(*info, "Title", *infoReference, security);
    facts.author = TextAt(*info, "Author", *infoReference, security);
    facts.created = TextAt(*info, "CreationDate", *infoReference, security);
  }
  if (const std::optional<PdfValue> root = Resolve(file, *chain.table, trailer->Find("Root"))) {
    if (const std::optional<PdfValue> pages = Resolve(file, *chain.table, root->Find("Pages"))) {
      // The root of the page tree counts the pages of the whole tree, so its children need no
      // visit.
      facts.pages = pages->IntegerAt("Count");
    }
    // What the information dictionary leaves out (PDF 2.0 may have none),
    // the metadata packet may tell.
    if (!facts.title || !facts.author || !facts.created) {
      if (const std::optional<std::string> packet = MetadataPacket(file, *chain.table, *root, security)) {
        XmpFacts xmp = ReadXmpFacts(*packet);
        // The information dictionary wins: the packet fills only what is still unknown.
        if (!facts.title) facts.title = std::move(xmp.title);
        if (!facts.author) facts.author = std::move(xmp.author);
        if (!facts.created) facts.created = std::move(xmp.created);
      }
    }
  }
  return facts;
}

}  // namespace quenrift
