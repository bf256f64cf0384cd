#include "rebuild/xmp_facts.h"

#include <cstdint>
#include <vector>

#include "support/utf8_append.h"

namespace quenrift {
namespace {

// A character reference's code, when it names one a document may hold.
std::optional<uint32_t> CharacterReference(std::string_view digits) {
  const bool hex = digits.starts_with('x');
  if (hex) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t code = 0;
  for (const char c : digits) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    code = code * (hex ? 16 : 10) + digit;
  }
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return std::nullopt;
  return code;
}

// Character data with its entities undone and the white space around it
// dropped; an entity not understood stays as written.
std::string CharacterData(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    const size_t semicolon = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
    if (semicolon != std::string_view::npos && semicolon - i <= 10) {
      const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
      static constexpr std::pair<std::string_view, char> kNamed[] = {
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      bool known = false;
      for (const auto& [entity, c] : kNamed) {
        if (name == entity) {
          out += c;
          known = true;
        }
      }
      if (!known && name.starts_with('#')) {
        if (const std::optional<uint32_t> code = CharacterReference(name.substr(1))) {
          AppendUtf8(out, *code);
          known = true;
        }
      }
      if (known) {
        i = semicolon + 1;
        continue;
      }
    }
    out += raw[i++];
  }
  const size_t first = out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
}

// The content of the first element named name (empty for one that closes
// itself), or nothing when it is not closed. Searches from the element's start only, so the packet is read once
// for each property.
std::optional<std::string_view> ElementContent(std::string_view packet, std::string_view name) {
  const std::string open = "<" + std::string(name);
  for (size_t at = packet.find(open); at != std::string_view::npos; at = packet.find(open, at + 1)) {
    const size_t after = at + open.size();
    // <dc:title> and <dc:title xml:lang=...>, not <dc:titles>.
    if (after >= packet.size() || (packet[after] != '>' && packet[after] != ' ' && packet[after] != '\t' &&
                                   packet[after] != '\r' && packet[after] != '\n' && packet[after] != '/')) {
      continue;
    }
    const size_t tagEnd = packet.find('>', after);
    if (tagEnd == std::string_view::npos) return std::nullopt;
    if (packet[tagEnd - 1] == '/') return packet.substr(tagEnd + 1, 0);
    const size_t close = packet.find("</" + std::string(name) + ">", tagEnd);
    if (close == std::string_view::npos) return std::nullopt;
    return packet.substr(tagEnd + 1, close - tagEnd - 1);
  }
  return std::nullopt;
}

// The value of the attribute name="..." (or '...') anywhere in the packet.
std::optional<std::string> AttributeValue(std::string_view packet, std::string_view name) {
  const std::string key = std::string(name) + "=";
  for (size_t at = packet.find(key); at != std::string_view::npos; at = packet.find(key, at + 1)) {
    const size_t quote = at + key.size();
    if (at == 0 || (packet[at - 1] != ' ' && packet[at - 1] != '\t' && packet[at - 1] != '\r' &&
                    packet[at - 1] != '\n') ||
        quote >= packet.size() || (packet[quote] != '"' && packet[quote] != '\'')) {
      continue;
    }
    const size_t end = packet.find(packet[quote], quote + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return CharacterData(packet.substr(quote + 1, end - quote - 1));
  }
  return std::nullopt;
}

// The texts of the rdf:li items of a container (rdf:Alt, rdf:Seq, rdf:Bag).
std::vector<std::string> ListItems(std::string_view container) {
  std::vector<std::string> items;
  std::string_view rest = container;
  while (const std::optional<std::string_view> item = ElementContent(rest, "rdf:li")) {
    if (std::string text = CharacterData(*item); !text.empty()) items.push_back(std::move(text));
    rest = rest.substr(static_cast<size_t>(item->data() + item->size() - rest.data()));
  }
  return items;
}

std::optional<std::string> NonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// A simple property in element or attribute form, under any of the prefixes
// writers use for its namespace.
std::optional<std::string> SimpleProperty(std::string_view packet, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (const std::optional<std::string_view> content = ElementContent(packet, name)) {
      if (std::optional<std::string> text = NonEmpty(CharacterData(*content))) return text;
    }
    if (std::optional<std::string> value = AttributeValue(packet, name)) {
      if (!value->empty()) return value;
    }
  }
  return std::nullopt;
}

}  // namespace

XmpFacts ReadXmpFacts(std::string_view packet) {
  XmpFacts facts;
  if (const std::optional<std::string_view> title = ElementContent(packet, "dc:title")) {
    const std::vector<std::string> items = ListItems(*title);
    if (!items.empty()) facts.title = items.front();
  }
  if (const std::optional<std::string_view> creator = ElementContent(packet, "dc:creator")) {
    std::string names;
    for (const std::string& item : ListItems(*creator)) names += (names.empty() ? "" : "; ") + item;
    facts.author = NonEmpty(std::move(names));
  }
  // Older writers name the namespace by its first prefix, xap.
  facts.created = SimpleProperty(packet, {"xmp:CreateDate", "xap:CreateDate"});
  return facts;
}

}  // namespace quenrift
