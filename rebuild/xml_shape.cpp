/*
 * Checks tag structure in one forward pass, building no tree. The reader jumps from one '<' to the
 * next and ignores the text between. For each it consumes one whole piece of markup, moving a
 * shared position, while a stack of open element names ties start tags to end tags. The first
 * failure ends the read.
 */
#include "rebuild/xml_shape.h"

#include <string_view>
#include <vector>

namespace quenrift {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c) {
  // Bytes from 0x80 up pass undecoded, so names in UTF-8 beyond ASCII are accepted.
  return c == ':' || c == '_' || c == '-' || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
}

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : text_(text) {}

  bool Read() {
    while (at_ < text_.size()) {
      const size_t open = text_.find('<', at_);
      if (open == std::string_view::npos) break;
      at_ = open;
      if (!Markup()) return false;
    }
    // Input without any '<', even empty, passes too, as nothing was opened.
    return open_.empty();
  }

 private:
  bool Markup() {
    const std::string_view rest = text_.substr(at_);
    if (rest.starts_with("<?")) return SkipPast("?>");
    if (rest.starts_with("<!--")) return SkipPast("-->");
    if (rest.starts_with("<![CDATA[")) return SkipPast("]]>");
    // Must come after the comment and CDATA tests, which share this prefix but may hold '>'
    // inside.
    if (rest.starts_with("<!")) return SkipPast(">");
    if (rest.starts_with("</")) {
      at_ += 2;
      const std::string_view name = Name();
      SkipSpace();
      // Only the innermost element may close: in <a><b></a> the stack's top is b, so a is refused.
      if (name.empty() || open_.empty() || open_.back() != name || !Take('>')) return false;
      open_.pop_back();
      return true;
    }
    ++at_;
    const std::string_view name = Name();
    if (name.empty()) return false;
    while (true) {
      const bool spaced = SkipSpace();
      if (Take('>')) {
        open_.push_back(name);
        return true;
      }
      // A self-closing element is never pushed, so it needs no end tag.
      if (Take('/')) return Take('>');
      // White space must precede each attribute: x="1"y="2" fails at y.
      if (!spaced || Name().empty()) return false;
      SkipSpace();
      if (!Take('=')) return false;
      SkipSpace();
      if (!Quoted()) return false;
    }
  }

  bool SkipPast(std::string_view end) {
    const size_t found = text_.find(end, at_);
    if (found == std::string_view::npos) return false;
    at_ = found + end.size();
    return true;
  }

  std::string_view Name() {
    const size_t from = at_;
    while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
    return text_.substr(from, at_ - from);
  }

  bool SkipSpace() {
    const size_t from = at_;
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    return at_ > from;
  }

  bool Take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool Quoted() {
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
    const char quote = text_[at_++];
    const size_t end = text_.find(quote, at_);
    if (end == std::string_view::npos || text_.substr(at_, end - at_).find('<') != std::string_view::npos) return false;
    at_ = end + 1;
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
  // Views into text_, so the bytes must outlive the reader.
  std::vector<std::string_view> open_;
};

}  // namespace

bool IsWellFormedXml(std::span<const uint8_t> bytes) {
  return XmlReader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())).Read();
}

}  // namespace quenrift
