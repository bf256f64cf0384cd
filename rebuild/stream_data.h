#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// Where a stream's data lies: from dataStart, length bytes, and the
// "endstream" keyword ending before end.
struct StreamSpan {
  int64_t dataStart = 0;
  int64_t length = 0;
  int64_t end = 0;  // just after "endstream"
};

// Gives the value of an indirect /Length: the integer object number gen.
using LengthResolver = std::function<std::optional<int64_t>(int64_t number, int64_t generation)>;

// Reads the length a stream dictionary gives, resolving an indirect one
// through resolver (none: an indirect length cannot be read).
std::optional<int64_t> StreamLength(const PdfValue& dictionary, const LengthResolver* resolver);

// After a dictionary that ends at pos: "stream", its line end, length bytes of
// data, optional white space and "endstream". Nothing when any of it is missing.
std::optional<StreamSpan> LocateStreamData(ByteView bytes, int64_t pos, const PdfValue& dictionary,
                                           const LengthResolver* resolver);

// True when "stream" follows the dictionary that ends at pos.
bool StreamFollows(ByteView bytes, int64_t pos);

}  // namespace quenrift

namespace quenrift {

// True when the stream's first filter is the one named: its data is in that
// filter's format.
bool FirstFilterIs(const PdfValue& dictionary, std::string_view name);
// True when the filter at index of the stream's chain (0 the first) is the one named.
bool FilterIs(const PdfValue& dictionary, size_t index, std::string_view name);

// True when the stream's first filter is FlateDecode: its data must inflate.
bool FirstFilterIsFlate(const PdfValue& dictionary);
// True when the stream's data is Flate data, as it is stored or written as
// ASCII base-85 text first: an inflate with its checksum judges it.
bool IsFlateData(const PdfValue& dictionary);

// What an image stream whose only filter is Flate inflates to, when its
// dictionary tells: rows of samples, each with its PNG filter byte when a PNG
// predictor is set.
std::optional<int64_t> InflatedImageSize(const PdfValue& dictionary);

// The length of a row, its filter type byte included, when the stream's only
// filter is Flate with a PNG predictor: its data inflates to such rows.
std::optional<int64_t> PngRowLength(const PdfValue& dictionary);

// Text as metadata and unfiltered content streams hold it: no control
// characters but white space (bytes from 0x80 on may be UTF-8).
bool IsText(ByteView bytes);

// In the data of an unfiltered XML stream (a document's metadata), the offset
// of the first byte no text holds, which only a wrong sector puts there.
// Nothing for other streams, and for XML in UTF-16 or UTF-32 (a zero among
// its first four bytes), which is not judged.
std::optional<size_t> FirstNonTextInXml(const PdfValue& dictionary, ByteView data);

// Where the data of the stream whose dictionary ends at pos starts, when
// "stream" and its line end follow.
std::optional<int64_t> StreamDataStart(ByteView bytes, int64_t pos);

}  // namespace quenrift
