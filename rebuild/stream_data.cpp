/*
 * Reads what a stream dictionary says about its data and tests that against the bytes. The filter
 * and size functions work from the parsed dictionary alone, while LocateStreamData combines
 * StreamDataStart with StreamLength and then demands the closing keyword. The two size
 * calculations give nothing when an entry they need is missing or out of range, so a caller can
 * tell an unknown size from a computed one. No function here decodes data or keeps state between
 * calls.
 */
#include "rebuild/stream_data.h"

#include <algorithm>
#include <cstring>

namespace quenrift {

std::optional<int64_t> StreamLength(const PdfValue& dictionary, const LengthResolver* resolver) {
  const PdfValue* length = dictionary.Find("Length");
  if (length == nullptr) return std::nullopt;
  if (length->kind == PdfValue::Kind::Integer) {
    if (length->integer < 0) return std::nullopt;
    return length->integer;
  }
  if (length->kind == PdfValue::Kind::Reference && resolver != nullptr) {
    // For a reference, integer holds the object number. A negative resolved value falls through to
    // nothing, just as a negative direct one does.
    const std::optional<int64_t> value = (*resolver)(length->integer, length->generation);
    if (value && *value >= 0) return value;
  }
  return std::nullopt;
}

bool StreamFollows(ByteView bytes, int64_t pos) {
  PdfLexer lexer(bytes, pos);
  return lexer.TakeKeyword("stream");
}

bool FilterIs(const PdfValue& dictionary, size_t index, std::string_view name) {
  const PdfValue* filter = dictionary.Find("Filter");
  // Filter may be an array or a single value. A single value counts as a chain of one, so it
  // answers for index 0 and no other.
  if (filter != nullptr && filter->kind == PdfValue::Kind::Array) {
    filter = index < filter->items.size() ? &filter->items[index] : nullptr;
  } else if (index > 0) {
    filter = nullptr;
  }
  return filter != nullptr && filter->IsName(name);
}

bool FirstFilterIs(const PdfValue& dictionary, std::string_view name) { return FilterIs(dictionary, 0, name); }

bool FirstFilterIsFlate(const PdfValue& dictionary) { return FirstFilterIs(dictionary, "FlateDecode"); }

bool IsFlateData(const PdfValue& dictionary) {
  return FirstFilterIsFlate(dictionary) ||
         (FirstFilterIs(dictionary, "ASCII85Decode") && FilterIs(dictionary, 1, "FlateDecode"));
}

std::optional<int64_t> PngRowLength(const PdfValue& dictionary) {
  const PdfValue* filter = dictionary.Find("Filter");
  const PdfValue* parameters = dictionary.Find("DecodeParms");
  // A missing Predictor counts as 1, which means no prediction; the PNG predictors start at 10.
  if (filter == nullptr || !filter->IsName("FlateDecode") || parameters == nullptr ||
      parameters->kind != PdfValue::Kind::Dictionary || parameters->IntegerAt("Predictor").value_or(1) < 10) {
    return std::nullopt;
  }
  const int64_t columns = parameters->IntegerAt("Columns").value_or(1);
  const int64_t colors = parameters->IntegerAt("Colors").value_or(1);
  const int64_t depth = parameters->IntegerAt("BitsPerComponent").value_or(8);
  // These bounds keep the product below at 2^24 * 32 * 16 = 2^33 bits at most, far inside int64_t.
  if (columns <= 0 || columns > (1 << 24) || colors <= 0 || colors > 32 || depth <= 0 || depth > 16) {
    return std::nullopt;
  }
  // Bits are rounded up to whole bytes, then one is added for the filter type: 10 columns of 1
  // color at 1 bit give (10 + 7) / 8 + 1 = 3.
  return (columns * colors * depth + 7) / 8 + 1;
}

std::optional<int64_t> InflatedImageSize(const PdfValue& dictionary) {
  const PdfValue* subtype = dictionary.Find("Subtype");
  const PdfValue* filter = dictionary.Find("Filter");
  if (subtype == nullptr || !subtype->IsName("Image") || filter == nullptr || !filter->IsName("FlateDecode")) {
    return std::nullopt;
  }
  const std::optional<int64_t> width = dictionary.IntegerAt("Width");
  const std::optional<int64_t> height = dictionary.IntegerAt("Height");
  const std::optional<int64_t> depth = dictionary.IntegerAt("BitsPerComponent");
  const PdfValue* space = dictionary.Find("ColorSpace");
  const PdfValue* parameters = dictionary.Find("DecodeParms");
  if (!width || !height || !depth || space == nullptr) return std::nullopt;
  // Zero marks a color space whose number of components its name alone does not tell, such as an
  // array; no size is given for it.
  const int64_t colors = space->IsName("DeviceRGB") ? 3 : space->IsName("DeviceGray") ? 1 : space->IsName("DeviceCMYK") ? 4 : 0;
  if (colors == 0 || *width <= 0 || *height <= 0 || *depth <= 0 || *depth > 16 || *width > (1 << 20) ||
      *height > (1 << 20)) {
    return std::nullopt;
  }
  int64_t rowBytes = (*width * colors * *depth + 7) / 8;
  if (parameters != nullptr) {
    if (parameters->kind != PdfValue::Kind::Dictionary) return std::nullopt;
    const int64_t predictor = parameters->IntegerAt("Predictor").value_or(1);
    // The predictor's row layout must be the image's own, or the number of filter bytes would not
    // equal the image's height. Absent entries take their defaults of 1, 1 and 8 before they are
    // compared.
    const bool matches = parameters->IntegerAt("Columns").value_or(1) == *width &&
                         parameters->IntegerAt("Colors").value_or(1) == colors &&
                         parameters->IntegerAt("BitsPerComponent").value_or(8) == *depth;
    if (predictor >= 10 && matches) {
      ++rowBytes;  // each row starts with its PNG filter byte
    } else if (predictor != 1 && predictor != 2) {
      return std::nullopt;
    }
  }
  // For 100 by 50 DeviceRGB at 8 bits, a row is 300 bytes and the result 15000; with a matching
  // PNG predictor it is 301 and 15050.
  return rowBytes * *height;
}

std::optional<int64_t> StreamDataStart(ByteView bytes, int64_t pos) {
  PdfLexer lexer(bytes, pos);
  if (!lexer.TakeKeyword("stream")) return std::nullopt;
  const int64_t size = static_cast<int64_t>(bytes.size());
  int64_t data = lexer.pos();
  // The keyword ends its line with CR LF or LF; a lone CR is taken as well.
  if (data < size && bytes[static_cast<size_t>(data)] == '\r') ++data;
  if (data < size && bytes[static_cast<size_t>(data)] == '\n') ++data;
  // This equals the size of bytes when the view ends right after the keyword, so a caller must
  // check before reading there.
  return data;
}

std::optional<StreamSpan> LocateStreamData(ByteView bytes, int64_t pos, const PdfValue& dictionary,
                                           const LengthResolver* resolver) {
  const std::optional<int64_t> start = StreamDataStart(bytes, pos);
  if (!start) return std::nullopt;
  const int64_t size = static_cast<int64_t>(bytes.size());
  const int64_t data = *start;
  const std::optional<int64_t> length = StreamLength(dictionary, resolver);
  // Comparing with the room left, instead of adding length to data first, keeps a huge length from
  // overflowing.
  if (!length || *length > size - data) return std::nullopt;
  PdfLexer after(bytes, data + *length);
  // The length is accepted only when the keyword follows the data it spans, so a wrong length
  // gives nothing.
  if (!after.TakeKeyword("endstream")) return std::nullopt;
  return StreamSpan{data, *length, after.pos()};
}

namespace {

bool IsTextByte(uint8_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

bool IsText(ByteView bytes) { return std::all_of(bytes.begin(), bytes.end(), IsTextByte); }

std::optional<size_t> FirstNonTextInXml(const PdfValue& dictionary, ByteView data) {
  const PdfValue* subtype = dictionary.Find("Subtype");
  if (dictionary.Find("Filter") != nullptr || subtype == nullptr || !subtype->IsName("XML")) return std::nullopt;
  const ByteView start = data.first(std::min<size_t>(data.size(), 4));
  // Empty data passes this test and then yields nothing below, as no byte of it fails.
  if (std::find(start.begin(), start.end(), 0) != start.end()) return std::nullopt;
  const auto nonText = std::find_if_not(data.begin(), data.end(), IsTextByte);
  if (nonText == data.end()) return std::nullopt;
  // The offset counts from the start of data, not of the file.
  return static_cast<size_t>(nonText - data.begin());
}

}  // namespace quenrift
