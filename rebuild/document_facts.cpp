#include "rebuild/document_facts.h"

#include "rebuild/xref_parser.h"

namespace quenrift {
namespace {

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The trailer dictionary of the section at offset: the one after a classic
// table, or a cross-reference stream's own dictionary.
std::optional<PdfValue> TrailerAt(ByteView file, int64_t offset) {
  const std::optional<XrefSection> section = ParseXrefSection(file, offset);
  if (!section) return std::nullopt;
  PdfLexer lexer(file, section->isStream ? offset : section->trailerAt);
  if (section->isStream && !TakeObjectHeader(lexer)) return std::nullopt;
  std::optional<PdfValue> trailer = lexer.TakeValue();
  if (!trailer || trailer->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  return trailer;
}

// The dictionary a reference names, when the object stands at the offset the
// table gives it (not inside an object stream).
std::optional<PdfValue> Resolve(ByteView file, const XrefTable& table, const PdfValue* reference) {
  if (reference == nullptr || reference->kind != PdfValue::Kind::Reference) return std::nullopt;
  const auto entry = table.entries.find(reference->integer);
  if (entry == table.entries.end() || entry->second.type != 1) return std::nullopt;
  PdfLexer lexer(file, entry->second.field2);
  const std::optional<ObjectHeader> header = TakeObjectHeader(lexer);
  if (!header || header->number != reference->integer) return std::nullopt;
  std::optional<PdfValue> value = lexer.TakeValue();
  if (!value || value->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  return value;
}

std::optional<std::string> TextAt(const PdfValue& dictionary, std::string_view key) {
  const PdfValue* value = dictionary.Find(key);
  if (value == nullptr || value->kind != PdfValue::Kind::String) return std::nullopt;
  return TextStringToUtf8(value->text);
}

}  // namespace

std::string TextStringToUtf8(const std::string& bytes) {
  std::string out;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      uint32_t unit = static_cast<uint8_t>(bytes[i]) << 8 | static_cast<uint8_t>(bytes[i + 1]);
      if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
        const uint32_t low = static_cast<uint8_t>(bytes[i + 2]) << 8 | static_cast<uint8_t>(bytes[i + 3]);
        if (low >= 0xDC00 && low < 0xE000) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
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
  if (!chain.table || !trailer) return facts;
  if (const std::optional<PdfValue> info = Resolve(file, *chain.table, trailer->Find("Info"))) {
    facts.title = TextAt(*info, "Title");
    facts.author = TextAt(*info, "Author");
    facts.created = TextAt(*info, "CreationDate");
  }
  if (const std::optional<PdfValue> root = Resolve(file, *chain.table, trailer->Find("Root"))) {
    if (const std::optional<PdfValue> pages = Resolve(file, *chain.table, root->Find("Pages"))) {
      facts.pages = pages->IntegerAt("Count");
    }
  }
  return facts;
}

}  // namespace quenrift
