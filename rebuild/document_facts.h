#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// What a document says of itself in its information dictionary, metadata
// packet and page tree, as far as they can be read; text in UTF-8.
struct DocumentFacts {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> created;  // as the document writes it: D:YYYYMMDDHHmmSS...
  std::optional<int64_t> pages;
};

// Reads them through the document's last trailer: /Info, /Root's page tree
// /Count and, for what /Info does not give, the XMP packet of /Root's
// /Metadata; each an object at its offset in the cross-reference data.
// Whatever cannot be read stays unknown.
DocumentFacts ReadDocumentFacts(ByteView file);

// A PDF text string in UTF-8: UTF-16 after its byte-order mark, otherwise
// the single-byte encoding, whose printable ASCII is ASCII.
std::string TextStringToUtf8(const std::string& bytes);

}  // namespace quenrift
