#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenrift {

using ByteView = std::span<const uint8_t>;

// One value of the PDF object syntax, as far as checking a document needs it.
struct PdfValue {
  enum class Kind { Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Reference };
  Kind kind = Kind::Null;
  int64_t integer = 0;     // Integer, Boolean (0/1), a Reference's object number
  int64_t generation = 0;  // Reference
  std::string text;        // Name without its slash; a String's bytes, escapes undone
  std::vector<PdfValue> items;                             // Array
  std::vector<std::pair<std::string, PdfValue>> entries;  // Dictionary

  // Declared, so that clang with libstdc++ makes the pair of an entry only
  // once PdfValue is complete; it refuses the recursive pair otherwise.
  PdfValue() = default;

  const PdfValue* Find(std::string_view key) const;
  // The value of key when it is a direct integer.
  std::optional<int64_t> IntegerAt(std::string_view key) const;
  bool IsName(std::string_view name) const { return kind == Kind::Name && text == name; }
};

bool IsPdfWhiteSpace(uint8_t c);
bool IsPdfDelimiter(uint8_t c);

// Reads tokens and values from bytes, never past their end. Nesting is
// bounded so that hostile input cannot exhaust the stack.
class PdfLexer {
 public:
  PdfLexer(ByteView bytes, int64_t pos) : bytes_(bytes), pos_(pos) {}

  int64_t pos() const { return pos_; }
  void set_pos(int64_t pos) { pos_ = pos; }
  bool AtEnd() const { return pos_ >= static_cast<int64_t>(bytes_.size()); }

  // Steps over white space and comments.
  void SkipSpace();
  // After white space: takes word when it stands there as a whole token.
  bool TakeKeyword(std::string_view word);
  // After white space: an unsigned decimal integer.
  std::optional<int64_t> TakeUnsigned();
  // After white space: any value; "n g R" becomes a Reference.
  std::optional<PdfValue> TakeValue() { return TakeValue(0); }

 private:
  std::optional<PdfValue> TakeValue(int depth);
  std::optional<PdfValue> TakeNumberOrReference();
  std::optional<PdfValue> TakeName();
  std::optional<PdfValue> TakeLiteralString();
  std::optional<PdfValue> TakeHexString();
  void TakeEscape(std::string& text);
  std::optional<PdfValue> TakeArray(int depth);
  std::optional<PdfValue> TakeDictionary(int depth);
  bool Has(int64_t count) const { return pos_ + count <= static_cast<int64_t>(bytes_.size()); }
  uint8_t At(int64_t pos) const { return bytes_[static_cast<size_t>(pos)]; }

  ByteView bytes_;
  int64_t pos_;
};

// Reads "num gen obj" at offset (nothing else before it). Returns the object
// number and generation and leaves the lexer after "obj".
struct ObjectHeader {
  int64_t number = 0;
  int64_t generation = 0;
};
std::optional<ObjectHeader> TakeObjectHeader(PdfLexer& lexer);

}  // namespace quenrift
