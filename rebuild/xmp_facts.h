#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenrift {

// What a document's XMP metadata packet says of it, text in UTF-8 as the
// packet holds it.
struct XmpFacts {
  std::optional<std::string> title;    // dc:title, its first alternative
  std::optional<std::string> author;   // dc:creator, the names joined by "; "
  std::optional<std::string> created;  // xmp:CreateDate, as written (ISO 8601)
};

// Reads them by their usual prefixes, in element or attribute form. Only
// what stands plainly in the packet is taken: a packet cut or overwritten
// gives what its intact part holds, and costs one pass over it.
XmpFacts ReadXmpFacts(std::string_view packet);

}  // namespace quenrift
