/*
 * Reads a PDF's cross-reference data, from a single section up to the whole chain of updates.
 * ReadXrefChain starts from an offset such as the one FindLastStartXref finds, passes it to
 * ParseXrefSection, and follows the links each section reports. ParseXrefSection tries the classic
 * table first and the stream form second. A stream goes through ReadRowLayout, DecodeStream and
 * ReadStreamEntries in that order, since the layout decides how many decoded bytes are worth
 * keeping. Failure is an empty result, and one section that does not read leaves the chain without
 * a table.
 */
#include "rebuild/xref_parser.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "rebuild/flate.h"
#include "rebuild/stream_data.h"

namespace quenrift {
namespace {

// The most indirect objects PDF writers allow themselves; a larger number is
// no real document's.
constexpr int64_t kMaxObjectNumber = 8'388'607;
// A chain that names more distinct offsets than this is cut short, not refused: ReadXrefChain
// returns what it has merged so far.
constexpr int kMaxSections = 256;
// An object in use takes bytes of its own ("n g obj", or a place in an object
// stream and a row here): a document names at most one object per
// kLeastBytesPerObject of its bytes, and one object number per byte.
constexpr int64_t kLeastBytesPerObject = 8;
// The most a cross-reference stream's rows may take, decoded.
constexpr int64_t kMostRowBytes = int64_t{64} << 20;

bool ReadTrailer(PdfLexer& lexer, XrefSection& section) {
  if (!lexer.TakeKeyword("trailer")) return false;
  // Marked before the dictionary is taken, so that TrailerAt can read the whole dictionary again
  // from here; the section itself keeps only the links.
  section.trailerAt = lexer.pos();
  const std::optional<PdfValue> trailer = lexer.TakeValue();
  if (!trailer || trailer->kind != PdfValue::Kind::Dictionary) return false;
  section.prev = trailer->IntegerAt("Prev");
  section.xrefStm = trailer->IntegerAt("XRefStm");
  section.end = lexer.pos();
  return true;
}

std::optional<XrefSection> ParseClassic(ByteView bytes, int64_t pos) {
  PdfLexer lexer(bytes, pos);
  if (!lexer.TakeKeyword("xref")) return std::nullopt;
  XrefSection section;
  while (true) {
    const int64_t before = lexer.pos();
    const std::optional<int64_t> first = lexer.TakeUnsigned();
    const std::optional<int64_t> count = first ? lexer.TakeUnsigned() : std::nullopt;
    // Two numbers open a subsection. When they are not there the lexer goes back, so that
    // ReadTrailer starts at the word after the last row.
    if (!count) {
      lexer.set_pos(before);
      break;
    }
    // A row in its fixed form takes at least 18 bytes: ten digits, five digits, a letter and two
    // spaces. A count of 100 thus needs 1800 bytes, and a count the bytes cannot hold is refused
    // before the loop.
    if (*first + *count > kMaxObjectNumber || *count * 18 > static_cast<int64_t>(bytes.size())) {
      return std::nullopt;
    }
    for (int64_t i = 0; i < *count; ++i) {
      const std::optional<int64_t> offset = lexer.TakeUnsigned();
      const std::optional<int64_t> generation = offset ? lexer.TakeUnsigned() : std::nullopt;
      if (!generation) return std::nullopt;
      // Free rows stay in the section as type 0; ReadXrefChain passes over them when it merges.
      XrefEntry entry{0, *offset, *generation};
      if (lexer.TakeKeyword("n")) {
        entry.type = 1;
      } else if (!lexer.TakeKeyword("f")) {
        return std::nullopt;
      }
      section.entries.emplace_back(*first + i, entry);
    }
  }
  if (!ReadTrailer(lexer, section)) return std::nullopt;
  return section;
}

// The bytes 01 2C give 1 * 256 + 44 = 300. A width of 0 gives 0, the value of a field the rows
// leave out. The width must be at most 8, which ReadRowLayout ensures.
int64_t BigEndianField(const uint8_t* p, int64_t width) {
  int64_t value = 0;
  for (int64_t i = 0; i < width; ++i) value = (value << 8) | p[i];
  return value;
}

// Accepts null so that the result of Find can be passed straight in. One item that is negative or
// no integer voids the whole array, so callers need no sign check.
std::optional<std::vector<int64_t>> IntegerArray(const PdfValue* value) {
  if (value == nullptr || value->kind != PdfValue::Kind::Array) return std::nullopt;
  std::vector<int64_t> numbers;
  for (const PdfValue& item : value->items) {
    if (item.kind != PdfValue::Kind::Integer || item.integer < 0) return std::nullopt;
    numbers.push_back(item.integer);
  }
  return numbers;
}

// The layout of a cross-reference stream's rows: field widths, and the
// object numbers as first/count pairs.
struct RowLayout {
  std::vector<int64_t> widths;
  std::vector<int64_t> index;
  int64_t rows = 0;
  int64_t rowWidth = 0;
};

std::optional<RowLayout> ReadRowLayout(const PdfValue& dictionary, int64_t documentBytes) {
  RowLayout layout;
  const std::optional<std::vector<int64_t>> widths = IntegerArray(dictionary.Find("W"));
  const std::optional<int64_t> size = dictionary.IntegerAt("Size");
  if (!widths || widths->size() != 3 || !size || *size < 0 || *size > kMaxObjectNumber) return std::nullopt;
  layout.widths = *widths;
  // Without Index the rows cover the objects from 0 up to Size. An Index of [0 3 10 2] gives five
  // rows instead, for objects 0, 1, 2, 10 and 11.
  layout.index = {0, *size};
  if (dictionary.Find("Index") != nullptr) {
    const std::optional<std::vector<int64_t>> given = IntegerArray(dictionary.Find("Index"));
    if (!given || given->size() % 2 != 0) return std::nullopt;
    layout.index = *given;
  }
  for (int64_t width : layout.widths) {
    if (width > 8) return std::nullopt;
    layout.rowWidth += width;
  }
  // Rows of no bytes would never run out of data, so the data's length could not end the loop in
  // ReadStreamEntries.
  if (layout.rowWidth == 0) return std::nullopt;
  for (size_t pair = 0; pair < layout.index.size(); pair += 2) {
    if (layout.index[pair] + layout.index[pair + 1] > kMaxObjectNumber) return std::nullopt;
    layout.rows += layout.index[pair + 1];
  }
  if (layout.rows > documentBytes) return std::nullopt;
  return layout;
}

bool ReadStreamEntries(const RowLayout& layout, const std::vector<uint8_t>& rows, int64_t documentBytes,
                       XrefSection& section) {
  const std::vector<int64_t>& widths = layout.widths;
  // A document of 8000 bytes may have 1000 entries in use. Free rows do not count towards this
  // limit, since no object has to stand behind them.
  const int64_t mostInUse = std::min(kMostXrefEntries, documentBytes / kLeastBytesPerObject);
  size_t at = 0;
  for (size_t pair = 0; pair < layout.index.size(); pair += 2) {
    const int64_t first = layout.index[pair];
    const int64_t count = layout.index[pair + 1];
    for (int64_t i = 0; i < count; ++i) {
      // Fewer bytes than the layout promises fail the section; bytes after the last row are
      // ignored.
      if (at + static_cast<size_t>(layout.rowWidth) > rows.size()) return false;
      const uint8_t* row = rows.data() + at;
      XrefEntry entry;
      // Without a type field each row is type 1. The value is capped before it is narrowed: 257
      // would otherwise become 1 and pass for an object in use, while 255 is skipped below.
      entry.type = widths[0] == 0 ? 1 : static_cast<uint8_t>(std::min<int64_t>(BigEndianField(row, widths[0]), 255));
      entry.field2 = BigEndianField(row + widths[0], widths[1]);
      entry.field3 = BigEndianField(row + widths[0] + widths[1], widths[2]);
      // Free entries say nothing the check or the rebuild uses.
      if (entry.type == 1 || entry.type == 2) {
        if (static_cast<int64_t>(section.entries.size()) >= mostInUse) return false;
        section.entries.emplace_back(first + i, entry);
      }
      at += static_cast<size_t>(layout.rowWidth);
    }
  }
  return true;
}

std::optional<XrefSection> ParseStream(ByteView bytes, int64_t pos, int64_t documentBytes) {
  PdfLexer lexer(bytes, pos);
  const std::optional<ObjectHeader> header = TakeObjectHeader(lexer);
  if (!header) return std::nullopt;
  const std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  const PdfValue* type = dictionary->Find("Type");
  if (type == nullptr || !type->IsName("XRef")) return std::nullopt;
  const std::optional<RowLayout> layout = ReadRowLayout(*dictionary, documentBytes);
  if (!layout) return std::nullopt;
  const std::optional<StreamSpan> span = LocateStreamData(bytes, lexer.pos(), *dictionary, nullptr);
  if (!span) return std::nullopt;
  // Only the rows are read: what the data inflates to past them is checked, not kept.
  const size_t rowBytes = static_cast<size_t>(std::min(layout->rows * (layout->rowWidth + 1), kMostRowBytes));
  // The limit applies before the predictor is undone, so it allows one filter byte per row: 100
  // rows of 4 bytes keep up to 500. Without a predictor the surplus is left unread.
  const std::optional<std::vector<uint8_t>> rows = DecodeStream(
      *dictionary, bytes.subspan(static_cast<size_t>(span->dataStart), static_cast<size_t>(span->length)), rowBytes);
  if (!rows) return std::nullopt;
  XrefSection section;
  section.isStream = true;
  section.streamObject = header->number;
  if (!ReadStreamEntries(*layout, *rows, documentBytes, section)) return std::nullopt;
  section.prev = dictionary->IntegerAt("Prev");
  // The section ends with its object, where "startxref" may follow.
  PdfLexer after(bytes, span->end);
  after.SkipSpace();
  // A missing "endobj" is accepted, and the section then ends with the stream itself.
  section.end = after.TakeKeyword("endobj") ? after.pos() : span->end;
  return section;
}

}  // namespace

// Each input row is a filter byte followed by its data bytes. With 4 columns, 23 bytes make four
// rows of 5; the last 3 bytes are dropped and 16 come out.
std::optional<std::vector<uint8_t>> UndoPngPredictor(const std::vector<uint8_t>& data, int64_t columns) {
  if (columns <= 0 || columns > 1 << 20) return std::nullopt;
  const size_t width = static_cast<size_t>(columns);
  const size_t rowCount = data.size() / (width + 1);
  std::vector<uint8_t> out(rowCount * width);
  // The first row has none above it, and its upper neighbours count as zero.
  std::vector<uint8_t> previous(width, 0);
  for (size_t row = 0; row < rowCount; ++row) {
    const uint8_t* in = data.data() + row * (width + 1);
    uint8_t* line = out.data() + row * width;
    const uint8_t filter = in[0];
    for (size_t i = 0; i < width; ++i) {
      // Taken from the decoded line, not from the input: the filters predict from real values, so
      // bytes must be undone left to right and rows top to bottom.
      const int left = i > 0 ? line[i - 1] : 0;
      const int up = previous[i];
      const int upLeft = i > 0 ? previous[i - 1] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        // The Paeth filter picks the neighbour nearest to left + up - upLeft. With left 10, up 20
        // and upLeft 12, p is 18 and the distances are 8, 2 and 6, so up is taken. Ties go to
        // left, then up; another order would decode differently.
        case 4: {
          const int p = left + up - upLeft;
          const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
          predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
          break;
        }
        default: return std::nullopt;
      }
      // The sum wraps at 256, as the filters require: 200 + 100 is stored as 44.
      line[i] = static_cast<uint8_t>(in[1 + i] + predicted);
    }
    std::memcpy(previous.data(), line, width);
  }
  return out;
}

std::optional<std::vector<uint8_t>> DecodeStream(const PdfValue& dictionary, ByteView data, size_t keep) {
  const PdfValue* filter = dictionary.Find("Filter");
  if (filter != nullptr && filter->kind == PdfValue::Kind::Array && filter->items.size() == 1) {
    filter = &filter->items[0];
  }
  if (filter == nullptr) return std::vector<uint8_t>(data.begin(), data.begin() + std::min(data.size(), keep));
  if (!filter->IsName("FlateDecode")) return std::nullopt;
  FlateCheck inflated = CheckFlate(data, keep);
  if (!inflated.good) return std::nullopt;
  const PdfValue* parameters = dictionary.Find("DecodeParms");
  if (parameters != nullptr && parameters->kind == PdfValue::Kind::Array && parameters->items.size() == 1) {
    parameters = &parameters->items[0];
  }
  if (parameters == nullptr || parameters->kind != PdfValue::Kind::Dictionary) return std::move(inflated.kept);
  const int64_t predictor = parameters->IntegerAt("Predictor").value_or(1);
  if (predictor == 1) return std::move(inflated.kept);
  // Predictor 2, the TIFF one, is not undone here. From 10 up the exact number does not matter,
  // because each row names its own filter.
  if (predictor < 10) return std::nullopt;
  // UndoPngPredictor takes the byte just before as the left neighbour, which holds only for pixels
  // of one byte.
  if (parameters->IntegerAt("Colors").value_or(1) != 1 || parameters->IntegerAt("BitsPerComponent").value_or(8) != 8) {
    return std::nullopt;
  }
  return UndoPngPredictor(inflated.kept, parameters->IntegerAt("Columns").value_or(1));
}

std::optional<XrefSection> ParseXrefSection(ByteView bytes, int64_t pos, int64_t documentBytes) {
  if (pos < 0 || pos >= static_cast<int64_t>(bytes.size())) return std::nullopt;
  // A broken classic table falls through as well; ParseStream then finds no object header at its
  // "xref" and gives nothing.
  if (std::optional<XrefSection> classic = ParseClassic(bytes, pos)) return classic;
  return ParseStream(bytes, pos, documentBytes);
}

std::optional<StartXref> FindLastStartXref(ByteView file) {
  constexpr std::string_view kKeyword = "startxref";
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  size_t at = text.rfind(kKeyword);
  // A keyword without its number and "%%EOF" is passed over, so when the last trailer is cut short
  // the one before it is found.
  while (at != std::string_view::npos) {
    if (std::optional<int64_t> offset = ReadTrailerOffset(file, static_cast<int64_t>(at))) {
      return StartXref{static_cast<int64_t>(at), *offset};
    }
    // At 0, at - 1 would wrap to npos and the search would start again from the end, without end.
    if (at == 0) break;
    at = text.rfind(kKeyword, at - 1);
  }
  return std::nullopt;
}

std::optional<int64_t> ReadTrailerOffset(ByteView bytes, int64_t keyword) {
  const int64_t size = static_cast<int64_t>(bytes.size());
  auto at = [&](int64_t p) { return bytes[static_cast<size_t>(p)]; };
  // Skips the nine letters of "startxref". The caller must pass a position where the keyword
  // stands, as it is not compared here.
  int64_t p = keyword + 9;
  while (p < size && IsPdfWhiteSpace(at(p))) ++p;
  int64_t value = 0;
  // At most 15 digits are taken, which keeps the value within int64_t. The sixteenth digit of a
  // longer number then stands where "%%EOF" must, and the trailer is refused.
  const int64_t digits = p;
  while (p < size && at(p) >= '0' && at(p) <= '9' && p - digits < 15) value = value * 10 + (at(p++) - '0');
  if (p == digits) return std::nullopt;
  while (p < size && IsPdfWhiteSpace(at(p))) ++p;
  if (p + 5 > size || std::memcmp(bytes.data() + p, "%%EOF", 5) != 0) return std::nullopt;
  return value;
}

XrefChain ReadXrefChain(ByteView file, int64_t startOffset) {
  XrefChain chain;
  XrefTable table;
  std::set<int64_t> visited;
  std::vector<int64_t> pending = {startOffset};
  while (!pending.empty()) {
    const int64_t offset = pending.back();
    pending.pop_back();
    // Links may lead back to a section already read; without this a loop of them would be read
    // again and again.
    if (!visited.insert(offset).second) continue;
    if (static_cast<int>(visited.size()) > kMaxSections) break;
    const std::optional<XrefSection> section = ParseXrefSection(file, offset);
    if (!section) {
      chain.badOffset = offset;
      return chain;
    }
    table.sectionOffsets.push_back(offset);
    if (section->isStream) table.streamObjects.push_back(section->streamObject);
    for (const auto& [number, entry] : section->entries) {
      // emplace leaves an existing entry alone, and newer sections are read first, so the newer
      // offset stays. As free entries are skipped, an object freed by an update keeps the entry an
      // older section gives it.
      if (entry.type != 0) table.entries.emplace(number, entry);
    }
    if (static_cast<int64_t>(table.entries.size()) > kMostXrefEntries) {
      chain.badOffset = offset;
      return chain;
    }
    // The hybrid file's stream is read before the older sections.
    if (section->prev) pending.push_back(*section->prev);
    // pending is a stack: pushed after Prev, this offset is popped before it.
    if (section->xrefStm) pending.push_back(*section->xrefStm);
  }
  chain.table = std::move(table);
  return chain;
}

std::optional<PdfValue> TrailerAt(ByteView bytes, int64_t offset) {
  // The section is parsed only to prove it sound and to learn its kind; the dictionary is then
  // read a second time, for a stream after its object header.
  const std::optional<XrefSection> section = ParseXrefSection(bytes, offset);
  if (!section) return std::nullopt;
  PdfLexer lexer(bytes, section->isStream ? offset : section->trailerAt);
  if (section->isStream && !TakeObjectHeader(lexer)) return std::nullopt;
  std::optional<PdfValue> trailer = lexer.TakeValue();
  if (!trailer || trailer->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  return trailer;
}

}  // namespace quenrift
