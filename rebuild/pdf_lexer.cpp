/*
 * Turns PDF bytes into PdfValue trees by recursive descent, with pos_ as the single cursor that
 * every Take method moves forward. TakeValue picks a reader by the first byte, and arrays and
 * dictionaries call it again for their contents, one level deeper. A malformed or cut-off piece
 * makes the whole enclosing value come back as nothing. The cursor may then stand anywhere inside
 * it, so a caller that wants to try something else must set the position itself.
 */
#include "rebuild/pdf_lexer.h"

#include <cctype>
#include <cstring>

namespace quenrift {
namespace {

// TakeValue refuses deeper nesting, so a long run of "[" in damaged data cannot exhaust the stack.
constexpr int kMaxDepth = 64;
// Integers past this are not offsets, lengths or counts of any real document.
constexpr int64_t kMaxInteger = int64_t{1} << 50;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool IsRegular(uint8_t c) { return !IsPdfWhiteSpace(c) && !IsPdfDelimiter(c); }

}  // namespace

// With duplicate keys the first entry wins. The pointer leads into entries and lasts only as long
// as they stay unchanged.
const PdfValue* PdfValue::Find(std::string_view key) const {
  for (const auto& [name, value] : entries) {
    if (name == key) return &value;
  }
  return nullptr;
}

// References are not followed: for "/Length 5 0 R" this gives nothing, just as for a missing key.
std::optional<int64_t> PdfValue::IntegerAt(std::string_view key) const {
  const PdfValue* value = Find(key);
  if (value == nullptr || value->kind != Kind::Integer) return std::nullopt;
  return value->integer;
}

bool IsPdfWhiteSpace(uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// strchr also matches the terminating zero of its string, so a zero byte has to be ruled out
// separately.
bool IsPdfDelimiter(uint8_t c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }

void PdfLexer::SkipSpace() {
  while (!AtEnd()) {
    const uint8_t c = At(pos_);
    if (IsPdfWhiteSpace(c)) {
      // The comment's line break is left for the next round, which skips it as white space.
      ++pos_;
    } else if (c == '%') {
      while (!AtEnd() && At(pos_) != '\n' && At(pos_) != '\r') ++pos_;
    } else {
      return;
    }
  }
}

// Matches whole words only: "obj" is found in "obj<<" but not in "objx". A mismatch consumes
// nothing but leading space, which lets TakeValue try one word after another.
bool PdfLexer::TakeKeyword(std::string_view word) {
  SkipSpace();
  const int64_t length = static_cast<int64_t>(word.size());
  if (!Has(length) || std::memcmp(bytes_.data() + pos_, word.data(), word.size()) != 0) return false;
  if (Has(length + 1) && IsRegular(At(pos_ + length))) return false;
  pos_ += length;
  return true;
}

std::optional<int64_t> PdfLexer::TakeUnsigned() {
  SkipSpace();
  int64_t value = 0;
  const int64_t start = pos_;
  while (!AtEnd() && IsDigit(At(pos_))) {
    value = value * 10 + (At(pos_) - '0');
    // Checking after each digit keeps the next multiplication by ten far from overflow.
    if (value > kMaxInteger) return std::nullopt;
    ++pos_;
  }
  if (pos_ == start) return std::nullopt;
  // A point may follow, so "12.5" gives 12 with the cursor on the point, while "12a" is refused.
  if (!AtEnd() && IsRegular(At(pos_)) && At(pos_) != '.') return std::nullopt;
  return value;
}

std::optional<PdfValue> PdfLexer::TakeValue(int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  SkipSpace();
  if (AtEnd()) return std::nullopt;
  const uint8_t c = At(pos_);
  if (c == '/') return TakeName();
  if (c == '(') return TakeLiteralString();
  if (c == '[') return TakeArray(depth);
  if (c == '<') return Has(2) && At(pos_ + 1) == '<' ? TakeDictionary(depth) : TakeHexString();
  if (IsDigit(c) || c == '+' || c == '-' || c == '.') return TakeNumberOrReference();
  PdfValue value;
  if (TakeKeyword("true")) {
    value.kind = PdfValue::Kind::Boolean;
    value.integer = 1;
    return value;
  }
  if (TakeKeyword("false")) {
    value.kind = PdfValue::Kind::Boolean;
    return value;
  }
  if (TakeKeyword("null")) return value;
  return std::nullopt;
}

// Reads an integer, a real or a reference. A real is only recognised as such; its value is not
// kept. Text such as "12abc" puts the cursor back at the start.
std::optional<PdfValue> PdfLexer::TakeNumberOrReference() {
  PdfValue value;
  const int64_t start = pos_;
  bool negative = false;
  if (At(pos_) == '+' || At(pos_) == '-') {
    negative = At(pos_) == '-';
    ++pos_;
  }
  bool sawDigit = false;
  bool sawPoint = false;
  int64_t integer = 0;
  while (!AtEnd() && (IsDigit(At(pos_)) || (At(pos_) == '.' && !sawPoint))) {
    if (At(pos_) == '.') {
      sawPoint = true;
    } else {
      sawDigit = true;
      // Digits past the limit are still consumed but no longer added, so an overlong number cannot
      // overflow and ends up with a value above kMaxInteger.
      if (!sawPoint && integer <= kMaxInteger) integer = integer * 10 + (At(pos_) - '0');
    }
    ++pos_;
  }
  if (!sawDigit || (!AtEnd() && IsRegular(At(pos_)))) {
    pos_ = start;
    return std::nullopt;
  }
  if (sawPoint) {
    value.kind = PdfValue::Kind::Real;
    return value;
  }
  value.kind = PdfValue::Kind::Integer;
  value.integer = negative ? -integer : integer;
  if (negative || integer > kMaxInteger) return value;
  // "n g R" is a reference; anything else leaves the integer alone.
  const int64_t afterNumber = pos_;
  // "12 0 R" keeps 12 in integer and 0 in generation. In "[1 2 3]" the 2 is read as a possible
  // generation, no R follows, and the cursor returns to just after the 1.
  const std::optional<int64_t> generation = TakeUnsigned();
  if (generation && TakeKeyword("R")) {
    value.kind = PdfValue::Kind::Reference;
    value.generation = *generation;
    return value;
  }
  pos_ = afterNumber;
  return value;
}

std::optional<PdfValue> PdfLexer::TakeName() {
  PdfValue value;
  value.kind = PdfValue::Kind::Name;
  ++pos_;
  while (!AtEnd() && IsRegular(At(pos_))) value.text += static_cast<char>(At(pos_++));
  return value;
}

// Balanced inner parentheses belong to the text: in "(a(b)c)" open goes 1, 2, 1, 0 and the result
// is "a(b)c". Escaped ones go through TakeEscape and are not counted.
std::optional<PdfValue> PdfLexer::TakeLiteralString() {
  PdfValue value;
  value.kind = PdfValue::Kind::String;
  ++pos_;
  int64_t open = 1;
  while (!AtEnd()) {
    const uint8_t c = At(pos_++);
    if (c == '\\') {
      if (AtEnd()) return std::nullopt;
      TakeEscape(value.text);
      continue;
    }
    if (c == '(') {
      ++open;
    } else if (c == ')' && --open == 0) {
      return value;
    }
    value.text += static_cast<char>(c);
  }
  return std::nullopt;
}

// After a backslash in a literal string: the escaped character, an octal
// code of up to three digits, or a line break that the string goes on over.
void PdfLexer::TakeEscape(std::string& text) {
  const uint8_t c = At(pos_++);
  switch (c) {
    case 'n': text += '\n'; return;
    case 'r': text += '\r'; return;
    case 't': text += '\t'; return;
    case 'b': text += '\b'; return;
    case 'f': text += '\f'; return;
    case '\r':
      if (!AtEnd() && At(pos_) == '\n') ++pos_;
      return;
    case '\n': return;
  }
  if (c >= '0' && c <= '7') {
    int code = c - '0';
    // At most three digits are taken: "\1012" is code 65, "A", followed by a plain "2". Three
    // digits can exceed a byte, hence the mask below.
    for (int digits = 1; digits < 3 && !AtEnd() && At(pos_) >= '0' && At(pos_) <= '7'; ++digits) {
      code = code * 8 + (At(pos_++) - '0');
    }
    text += static_cast<char>(code & 0xFF);
    return;
  }
  text += static_cast<char>(c);
}

std::optional<PdfValue> PdfLexer::TakeHexString() {
  PdfValue value;
  value.kind = PdfValue::Kind::String;
  ++pos_;
  int nibbles = 0;
  int byte = 0;
  while (!AtEnd()) {
    const uint8_t c = At(pos_++);
    if (c == '>') {
      if (nibbles % 2 == 1) value.text += static_cast<char>(byte << 4);  // a missing last digit is 0
      return value;
    }
    if (IsPdfWhiteSpace(c)) continue;
    if (!std::isxdigit(c)) return std::nullopt;
    // byte holds the last two digits. "<901FA>" stores 90 and 1F, then at ">" the lone A is
    // shifted up to give A0.
    byte = (byte << 4 | (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10)) & 0xFF;
    if (++nibbles % 2 == 0) value.text += static_cast<char>(byte);
  }
  return std::nullopt;
}

std::optional<PdfValue> PdfLexer::TakeArray(int depth) {
  PdfValue value;
  value.kind = PdfValue::Kind::Array;
  ++pos_;
  while (true) {
    SkipSpace();
    if (AtEnd()) return std::nullopt;
    if (At(pos_) == ']') {
      ++pos_;
      return value;
    }
    std::optional<PdfValue> item = TakeValue(depth + 1);
    if (!item) return std::nullopt;
    value.items.push_back(std::move(*item));
  }
}

// Entries keep their order in the file, duplicates included. A key without a value, as in
// "<</A>>", fails because TakeValue cannot read the closing ">".
std::optional<PdfValue> PdfLexer::TakeDictionary(int depth) {
  PdfValue value;
  value.kind = PdfValue::Kind::Dictionary;
  pos_ += 2;
  while (true) {
    SkipSpace();
    if (!Has(1)) return std::nullopt;
    if (At(pos_) == '>') {
      if (!Has(2) || At(pos_ + 1) != '>') return std::nullopt;
      pos_ += 2;
      return value;
    }
    if (At(pos_) != '/') return std::nullopt;
    std::optional<PdfValue> key = TakeName();
    std::optional<PdfValue> item = TakeValue(depth + 1);
    if (!key || !item) return std::nullopt;
    value.entries.emplace_back(std::move(key->text), std::move(*item));
  }
}

// On success the lexer stands just after "obj", ready for the object's value. On failure it is not
// moved back.
std::optional<ObjectHeader> TakeObjectHeader(PdfLexer& lexer) {
  ObjectHeader header;
  const std::optional<int64_t> number = lexer.TakeUnsigned();
  const std::optional<int64_t> generation = number ? lexer.TakeUnsigned() : std::nullopt;
  if (!generation || !lexer.TakeKeyword("obj")) return std::nullopt;
  header.number = *number;
  header.generation = *generation;
  return header;
}

}  // namespace quenrift
