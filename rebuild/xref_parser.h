#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// One entry of a cross-reference section, its fields as the section holds
// them. Type 1: field2 is the object's file offset, field3 its generation.
// Type 2: field2 is the object stream's number, field3 the index inside it.
// Type 0 is a free entry. Read it through the accessors, which say what a
// field means only for the entries it belongs to.
struct XrefEntry {
  uint8_t type = 0;
  int64_t field2 = 0;
  int64_t field3 = 0;
  bool operator==(const XrefEntry&) const = default;

  bool IsFree() const { return type == 0; }
  // An object in use: where it starts in the file, after the header.
  std::optional<int64_t> offset() const { return type == 1 ? std::optional<int64_t>(field2) : std::nullopt; }
  // The generation an object in use has; 0 for every other entry.
  int64_t generation() const { return type == 1 ? field3 : 0; }
  // A compressed object: the number of the object stream that holds it, and
  // its index among that stream's objects.
  std::optional<int64_t> streamNumber() const { return type == 2 ? std::optional<int64_t>(field2) : std::nullopt; }
  std::optional<int64_t> indexInStream() const { return type == 2 ? std::optional<int64_t>(field3) : std::nullopt; }
};

// One cross-reference section: a classic table with its trailer, or a
// cross-reference stream.
struct XrefSection {
  bool isStream = false;
  int64_t streamObject = -1;  // the number of a cross-reference stream
  std::vector<std::pair<int64_t, XrefEntry>> entries;  // object number, entry
  std::optional<int64_t> prev;
  std::optional<int64_t> xrefStm;
  int64_t end = 0;  // where the section ends in the bytes it was read from
  int64_t trailerAt = -1;  // a classic table's: where its trailer dictionary follows "trailer"
};

// Reads the section at pos of bytes (a classic "xref" table or an
// "n g obj" cross-reference stream). Nothing when it is not whole and sound,
// or names more objects than a document of documentBytes can hold (bytes
// itself by default). A stream's free entries are left out.
inline constexpr int64_t kDocumentSizeUnknown = INT64_MAX;
std::optional<XrefSection> ParseXrefSection(ByteView bytes, int64_t pos, int64_t documentBytes);
inline std::optional<XrefSection> ParseXrefSection(ByteView bytes, int64_t pos) {
  return ParseXrefSection(bytes, pos, static_cast<int64_t>(bytes.size()));
}

// The trailer dictionary of the section at offset: the one after a classic
// table, or a cross-reference stream's own dictionary.
std::optional<PdfValue> TrailerAt(ByteView bytes, int64_t offset);

// The last "startxref" / offset / "%%EOF" of a document.
struct StartXref {
  int64_t keyword = 0;  // where "startxref" stands
  int64_t offset = 0;   // the value
};
std::optional<StartXref> FindLastStartXref(ByteView file);
// The offset of the trailer whose "startxref" stands at keyword, when the
// digits and "%%EOF" follow it.
std::optional<int64_t> ReadTrailerOffset(ByteView bytes, int64_t keyword);

// The most objects in use a document's cross-reference data may name: more
// than any real document has, and a table of them fits in memory.
inline constexpr int64_t kMostXrefEntries = int64_t{1} << 21;

// Every section reachable from the last one through /Prev and /XRefStm,
// merged: the newest in-use entry of an object wins.
struct XrefTable {
  std::map<int64_t, XrefEntry> entries;
  std::vector<int64_t> sectionOffsets;  // in the order they were read
  std::vector<int64_t> streamObjects;   // cross-reference streams met on the way
};
struct XrefChain {
  std::optional<XrefTable> table;
  int64_t badOffset = 0;  // when table is empty: the offset that did not read
};
XrefChain ReadXrefChain(ByteView file, int64_t startOffset);

// Undoes the PNG predictors (10 to 15) on rows of columns bytes with one
// byte per pixel, as cross-reference and object streams use them.
std::optional<std::vector<uint8_t>> UndoPngPredictor(const std::vector<uint8_t>& data, int64_t columns);

// The first keep decoded bytes (before the predictor is undone) of a stream
// whose dictionary is dictionary and whose raw data is data: no filter, or
// FlateDecode with an optional PNG predictor. Nothing when the data does not
// decode; see CheckFlate for how far a Flate stream is inflated.
std::optional<std::vector<uint8_t>> DecodeStream(const PdfValue& dictionary, ByteView data, size_t keep);

}  // namespace quenrift
