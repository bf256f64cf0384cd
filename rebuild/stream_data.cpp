#include "rebuild/stream_data.h"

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
    const std::optional<int64_t> value = (*resolver)(length->integer, length->generation);
    if (value && *value >= 0) return value;
  }
  return std::nullopt;
}

bool StreamFollows(ByteView bytes, int64_t pos) {
  PdfLexer lexer(bytes, pos);
  return lexer.TakeKeyword("stream");
}

bool FirstFilterIsFlate(const PdfValue& dictionary) {
  const PdfValue* filter = dictionary.Find("Filter");
  if (filter != nullptr && filter->kind == PdfValue::Kind::Array && !filter->items.empty()) {
    filter = &filter->items[0];
  }
  return filter != nullptr && filter->IsName("FlateDecode");
}

std::optional<int64_t> StreamDataStart(ByteView bytes, int64_t pos) {
  PdfLexer lexer(bytes, pos);
  if (!lexer.TakeKeyword("stream")) return std::nullopt;
  const int64_t size = static_cast<int64_t>(bytes.size());
  int64_t data = lexer.pos();
  // The keyword ends its line with CR LF or LF; a lone CR is taken as well.
  if (data < size && bytes[static_cast<size_t>(data)] == '\r') ++data;
  if (data < size && bytes[static_cast<size_t>(data)] == '\n') ++data;
  return data;
}

std::optional<StreamSpan> LocateStreamData(ByteView bytes, int64_t pos, const PdfValue& dictionary,
                                           const LengthResolver* resolver) {
  const std::optional<int64_t> start = StreamDataStart(bytes, pos);
  if (!start) return std::nullopt;
  const int64_t size = static_cast<int64_t>(bytes.size());
  const int64_t data = *start;
  const std::optional<int64_t> length = StreamLength(dictionary, resolver);
  if (!length || *length > size - data) return std::nullopt;
  PdfLexer after(bytes, data + *length);
  if (!after.TakeKeyword("endstream")) return std::nullopt;
  return StreamSpan{data, *length, after.pos()};
}

}  // namespace quenrift
