/*
 * Builds a fresh cross-reference table for a file from the object headers in its bytes.
 * LastHeaders collects the candidates by number, WithOwnCrossReference drops those CheckObject
 * rejects and notes the catalogue, and the table and trailer are then appended to an unchanged
 * copy of the bytes, so the collected offsets stay valid.
 */
#include "salvage/own_cross_reference.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "rebuild/pdf_check.h"

namespace quenrift {
namespace {

// The largest object number a PDF may use.
constexpr int64_t kLargestObjectNumber = 8388607;

struct Placed {
  int64_t generation = 0;
  int64_t offset = 0;
};

// The start of the file is tested first, as no byte stands before it.
bool AtLineStart(ByteView file, size_t at) {
  return at == 0 || file[at - 1] == '\n' || file[at - 1] == '\r';
}

// The last header of each object number, where it stands.
std::map<int64_t, Placed> LastHeaders(ByteView file, SalvageBudget& budget) {
  std::map<int64_t, Placed> headers;
  for (size_t at = 0; at < file.size(); ++at) {
    if (!AtLineStart(file, at) || file[at] < '0' || file[at] > '9') continue;
    PdfLexer lexer(file, static_cast<int64_t>(at));
    const std::optional<ObjectHeader> header = TakeObjectHeader(lexer);
    // Number 0 belongs to the head of the free list, and 65535 is the largest generation.
    if (!header || header->number == 0 || header->number > kLargestObjectNumber || header->generation > 65535) {
      continue;
    }
    budget.SpendObjectVisit();
    // Overwrites an earlier copy. The scan goes byte by byte, stream data included, so header-like
    // text at a line start there counts too.
    headers[header->number] = {header->generation, static_cast<int64_t>(at)};
  }
  return headers;
}

bool IsCatalogue(ByteView file, const Placed& placed) {
  PdfLexer lexer(file, placed.offset);
  if (!TakeObjectHeader(lexer)) return false;
  const std::optional<PdfValue> value = lexer.TakeValue();
  if (!value || value->kind != PdfValue::Kind::Dictionary) return false;
  const PdfValue* type = value->Find("Type");
  return type != nullptr && type->IsName("Catalog");
}

// A table entry's number, zero-padded to its fixed width.
std::string Padded(int64_t value, size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

}  // namespace

std::optional<std::vector<uint8_t>> WithOwnCrossReference(ByteView file, SalvageBudget& budget) {
  std::map<int64_t, Placed> whole = LastHeaders(file, budget);
  // Looks into the map while the loop below prunes it: a length object already found broken no
  // longer resolves, one with a higher number still does before its own check.
  const LengthResolver lengths = [&](int64_t number, int64_t generation) -> std::optional<int64_t> {
    const auto length = whole.find(number);
    if (length == whole.end() || length->second.generation != generation) return std::nullopt;
    return ReadIntegerObject(file, length->second.offset, number, generation);
  };
  std::optional<int64_t> root;
  for (auto object = whole.begin(); object != whole.end();) {
    budget.SpendObjectVisit();
    const auto [number, placed] = *object;
    if (!CheckObject(file, placed.offset, number, placed.generation, &lengths).ok) {
      object = whole.erase(object);
      continue;
    }
    // The map runs by number, so of several catalogues the one with the highest number becomes the
    // root, wherever it stands in the file.
    if (IsCatalogue(file, placed)) root = number;
    ++object;
  }
  if (whole.empty()) return std::nullopt;

  // One subsection per object: a table of every number up to the largest
  // found would grow with a number the bytes merely name.
  std::string table = "\nxref\n0 1\n0000000000 65535 f \n";
  for (const auto& [number, placed] : whole) {
    // Each row must be exactly 20 bytes, hence the padding and the space before the line end: 10 +
    // 1 + 5 + 1 + 1 + 2.
    table += std::to_string(number) + " 1\n" + Padded(placed.offset, 10) + " " + Padded(placed.generation, 5) + " n \n";
  }
  // Size is one more than the largest number: objects 3 and 12 give 13.
  table += "trailer\n<< /Size " + std::to_string(whole.rbegin()->first + 1);
  if (root) table += " /Root " + std::to_string(*root) + " " + std::to_string(whole.at(*root).generation) + " R";
  // The table opens with a line break, so "xref" stands one byte past the old end: at 1001 for a
  // file of 1000 bytes.
  table += " >>\nstartxref\n" + std::to_string(file.size() + 1) + "\n%%EOF\n";

  std::vector<uint8_t> bytes(file.begin(), file.end());
  bytes.insert(bytes.end(), table.begin(), table.end());
  return bytes;
}

}  // namespace quenrift
