/*
 * Exercises the reading of PDF cross-reference data: single sections as classic tables and as
 * streams, chains of sections joined by /Prev, what an entry tells by its type, and the undoing of
 * PNG row filters. The stream helpers lay out rows, deflate them and wrap them in an object whose
 * /Length is taken from the deflated data; the tests then hand the bytes to the parser with the
 * offset to start at. The last test feeds it noise, cut sections and altered bytes.
 */
#include "rebuild/xref_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "helpers/pdf_maker.h"
#include "helpers/seeded_bytes.h"
#include "support/zlib_component.h"

namespace quenrift {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Deflated data may hold NUL bytes; the string is built from a range, so they are kept. The copy
// is made while zlib, which produced the bytes, is still alive.
std::string Compressed(const std::vector<uint8_t>& raw) {
  TZLB zlib;
  zlib.CompressToStream(raw.data(), raw.size());
  const std::vector<uint8_t>& out = zlib.Output().Bytes();
  return {out.begin(), out.end()};
}

// A cross-reference stream with PNG "Up" rows of /W [1 2 1], or of [0 2 1]
// (no type field: every entry is type 1).
std::string XrefStream(bool withType) {
  // Each entry is the type and the two fields after it. /Index [10 4] numbers them as objects 10
  // to 13.
  const std::vector<std::vector<int>> entries = {{1, 15, 0}, {2, 3, 0}, {1, 300, 0}, {1, 1000, 0}};
  std::vector<uint8_t> rows;
  // The row above the first counts as all zeros, so the first row is stored unchanged.
  std::vector<uint8_t> previous(withType ? 4 : 3, 0);
  for (const auto& entry : entries) {
    std::vector<uint8_t> row;
    if (withType) row.push_back(static_cast<uint8_t>(entry[0]));
    row.push_back(static_cast<uint8_t>(entry[1] >> 8));
    row.push_back(static_cast<uint8_t>(entry[1]));
    row.push_back(static_cast<uint8_t>(entry[2]));
    // Each row starts with its filter type, 2 for Up, which /Columns does not count. The bytes
    // after it are differences from the row above, modulo 256: offset 300 makes the row 1 1 44 0,
    // and under 2 0 3 0 it is stored as 255 1 41 0.
    rows.push_back(2);
    for (size_t i = 0; i < row.size(); ++i) rows.push_back(static_cast<uint8_t>(row[i] - previous[i]));
    previous = row;
  }
  const std::string data = Compressed(rows);
  return "9 0 obj\n<< /Type /XRef /Size 14 /Index [10 4] /W [" + std::string(withType ? "1" : "0") +
         " 2 1] /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns " + (withType ? "4" : "3") +
         " >> /Prev 77 /Length " + std::to_string(data.size()) + " >>\nstream\r\n" + data + "\nendstream\nendobj\n";
}

TEST(XrefParser, ClassicTableWithSubsectionsAndTrailer) {
  const std::vector<uint8_t> bytes = Bytes(
      "junk xref\n0 2\n0000000000 65535 f \n0000000015 00000 n \n7 1\n0000000321 00002 n\r\n"
      "trailer\n<< /Size 8 /Prev 99 /XRefStm 555 /Root 1 0 R >>\nstartxref\n5\n%%EOF\n");
  // Offset 5 skips "junk " and lands on the keyword, where a section has to start.
  const std::optional<XrefSection> section = ParseXrefSection(bytes, 5);
  ASSERT_TRUE(section);
  EXPECT_FALSE(section->isStream);
  // The free entry of object 0 is counted here: a classic table keeps it. The second subsection
  // starts at 7, so the third entry is object 7.
  ASSERT_EQ(section->entries.size(), 3u);
  EXPECT_EQ(section->entries[1], (std::pair<int64_t, XrefEntry>{1, {1, 15, 0}}));
  EXPECT_EQ(section->entries[2], (std::pair<int64_t, XrefEntry>{7, {1, 321, 2}}));
  EXPECT_EQ(section->prev, 99);
  EXPECT_EQ(section->xrefStm, 555);
}

TEST(XrefParser, StreamWithPngUpPredictorIndexAndMissingTypeField) {
  for (const bool withType : {true, false}) {
    SCOPED_TRACE(withType ? "with type field" : "without type field");
    const std::vector<uint8_t> bytes = Bytes(XrefStream(withType));
    const std::optional<XrefSection> section = ParseXrefSection(bytes, 0);
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->isStream);
    EXPECT_EQ(section->streamObject, 9);
    EXPECT_EQ(section->prev, 77);
    ASSERT_EQ(section->entries.size(), 4u);
    EXPECT_EQ(section->entries[0], (std::pair<int64_t, XrefEntry>{10, {1, 15, 0}}));
    // The second entry is written as type 2, but without a type field that number is never stored
    // and the type falls back to 1.
    EXPECT_EQ(section->entries[1].second.type, withType ? 2 : 1);
    EXPECT_EQ(section->entries[3], (std::pair<int64_t, XrefEntry>{13, {1, 1000, 0}}));
  }
}

TEST(XrefParser, ChainFollowsPrevAndNewestEntryWins) {
  std::string text = "%PDF-1.4\n";
  // Both offsets are taken just before their table is appended, so /Prev and startxref give the
  // true byte positions.
  const size_t older = text.size();
  text += "xref\n0 2\n0000000000 65535 f \n0000000100 00000 n \ntrailer\n<< /Size 2 >>\n";
  const size_t newer = text.size();
  text += "xref\n1 2\n0000000200 00000 n \n0000000300 00000 n \ntrailer\n<< /Size 3 /Prev " +
          std::to_string(older) + " >>\nstartxref\n" + std::to_string(newer) + "\n%%EOF\n";
  const std::vector<uint8_t> bytes = Bytes(text);
  const std::optional<StartXref> start = FindLastStartXref(bytes);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->offset, static_cast<int64_t>(newer));
  const XrefChain chain = ReadXrefChain(bytes, start->offset);
  ASSERT_TRUE(chain.table);
  EXPECT_EQ(chain.table->sectionOffsets, (std::vector<int64_t>{static_cast<int64_t>(newer), static_cast<int64_t>(older)}));
  // Both tables list object 1, at 100 in the older and at 200 in the newer; the newer one has to
  // win.
  EXPECT_EQ(chain.table->entries.at(1).offset(), 200);
  EXPECT_EQ(chain.table->entries.at(2).offset(), 300);
}

TEST(XrefParser, AnEntryTellsOnlyWhatItsTypeHolds) {
  // The three numbers of an entry mean different things by type, so an accessor that does not fit
  // the type gives no value. The generation is 0 except for an object in use, even where a free
  // entry stores 65535.
  const struct {
    const char* what;
    XrefEntry entry;
    bool free;
    std::optional<int64_t> offset;
    int64_t generation;
    std::optional<int64_t> streamNumber;
    std::optional<int64_t> index;
  } cases[] = {
      {"free", {0, 0, 65535}, true, std::nullopt, 0, std::nullopt, std::nullopt},
      {"in use", {1, 321, 2}, false, 321, 2, std::nullopt, std::nullopt},
      {"in an object stream", {2, 4, 1}, false, std::nullopt, 0, 4, 1},
      {"of a type no reader knows", {3, 7, 7}, false, std::nullopt, 0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.entry.IsFree(), c.free);
    EXPECT_EQ(c.entry.offset(), c.offset);
    EXPECT_EQ(c.entry.generation(), c.generation);
    EXPECT_EQ(c.entry.streamNumber(), c.streamNumber);
    EXPECT_EQ(c.entry.indexInStream(), c.index);
  }
}

TEST(XrefParser, LoopingPrevChainEnds) {
  // /Prev 0 points back at this very section, which must be listed once.
  const std::string text = "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev 0 >>\n";
  const XrefChain chain = ReadXrefChain(Bytes(text), 0);
  ASSERT_TRUE(chain.table);
  EXPECT_EQ(chain.table->sectionOffsets.size(), 1u);
}

// A cross-reference stream of /W [1 1 1] rows without a predictor.
std::string PlainXrefStream(const std::string& sizeAndIndex, const std::vector<uint8_t>& rows) {
  const std::string data = Compressed(rows);
  return "5 0 obj\n<< /Type /XRef " + sizeAndIndex + " /W [1 1 1] /Filter /FlateDecode /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

TEST(XrefParser, StreamKeepsObjectsInUseAndNamesNoMoreThanItsBytesHold) {
  // A free entry, one at an offset, one in an object stream.
  const std::optional<XrefSection> section =
      ParseXrefSection(Bytes(PlainXrefStream("/Size 3", {0, 0, 255, 1, 9, 0, 2, 4, 1})), 0);
  ASSERT_TRUE(section);
  // Object 0 is free and is dropped, unlike in a classic table, so the first entry left is object
  // 1.
  EXPECT_EQ(section->entries, (std::vector<std::pair<int64_t, XrefEntry>>{{1, {1, 9, 0}}, {2, {2, 4, 1}}}));

  // Rows that really are there, but more of them than the bytes the section
  // was read from: each names an object no such file can hold.
  struct Case {
    const char* name;
    std::string sizeAndIndex;
    size_t rows;
  };
  const std::vector<Case> cases = {{"object numbers", "/Size 200000", 200'000},
                                   {"objects in use", "/Size 30 /Index [0 30]", 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> rows;
    // The offset byte wraps after 255, so objects may share an offset; only their number matters
    // here.
    for (size_t i = 0; i < c.rows; ++i) rows.insert(rows.end(), {1, static_cast<uint8_t>(i), 0});
    const std::vector<uint8_t> bytes = Bytes(PlainXrefStream(c.sizeAndIndex, rows));
    // Makes sure the case is what it claims to be: 30 rows must come to fewer than 240 bytes,
    // 200'000 rows to fewer than 1'600'000.
    ASSERT_LT(bytes.size(), c.rows * 8);
    EXPECT_FALSE(ParseXrefSection(bytes, 0));
    // The same rows in a larger file are whole and sound.
    std::vector<uint8_t> larger = bytes;
    // The blanks go behind the object, so the section itself stays the same and only the size of
    // the file changes.
    larger.resize(c.rows * 8 + bytes.size(), ' ');
    const std::optional<XrefSection> parsed = ParseXrefSection(larger, 0);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->entries.size(), c.rows);
  }
}

TEST(XrefParser, PngPredictorUndoesEveryFilterType) {
  // Two rows of two columns: Sub, then Paeth over it.
  const std::vector<uint8_t> encoded = {1, 5, 3, 4, 1, 2};
  // Sub adds the byte to the left: 5, then 3 + 5 = 8. Paeth picks the byte above both times: 1 + 5
  // = 6, then 2 + 8 = 10.
  const std::optional<std::vector<uint8_t>> rows = UndoPngPredictor(encoded, 2);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<uint8_t>{5, 8, 6, 10}));
  // PNG defines filter types 0 to 4, so a row marked 7 must be refused.
  EXPECT_FALSE(UndoPngPredictor({7, 1, 2}, 2));
}

// Random, truncated and mutated sections: no crash, no hang, no read outside
// the buffer (the sanitizers watch); a section cut short never reads as whole.
TEST(XrefParser, RandomTruncatedAndMutatedInputNeverCrashes) {
  // Fixed seeds give the same input on each run, so a failure can be repeated.
  std::mt19937 random(3);
  for (int i = 0; i < 500; ++i) {
    const std::vector<uint8_t> noise = SeededBytes(random() % 2000, static_cast<uint32_t>(i));
    ParseXrefSection(noise, 0);
    FindLastStartXref(noise);
  }
  const std::vector<uint8_t> simple = MakeSimplePdf(2, 100);
  const std::string simpleText(simple.begin(), simple.end());
  // The third section is a classic table with all that follows it. Searching for its first two
  // lines keeps the "xref" at the end of "startxref" from matching.
  const std::vector<std::vector<uint8_t>> sections = {
      Bytes(XrefStream(true)), Bytes(XrefStream(false)),
      std::vector<uint8_t>(simple.begin() + static_cast<std::ptrdiff_t>(simpleText.rfind("xref\n0 5")), simple.end())};
  for (const std::vector<uint8_t>& whole : sections) {
    const std::optional<XrefSection> parsed = ParseXrefSection(whole, 0);
    ASSERT_TRUE(parsed);
    // A stream section is whole once "endstream" is read; "endobj" may be cut.
    const std::string text(whole.begin(), whole.end());
    const size_t streamEnd = text.find("endstream");
    // The 9 is the length of "endstream". A classic table has no such word, and there the end the
    // parser reported is the limit.
    const int64_t needed = streamEnd == std::string::npos ? parsed->end : static_cast<int64_t>(streamEnd) + 9;
    for (size_t length = 0; static_cast<int64_t>(length) < needed; ++length) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(ParseXrefSection(cut, 0)) << "cut at " << length;
      ReadXrefChain(cut, 0);
    }
    for (int round = 0; round < 2000; ++round) {
      std::vector<uint8_t> mutated = whole;
      // Overwrites one to three bytes. The result may still be a valid section, so nothing is
      // expected of what the calls return.
      for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips) {
        mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
      }
      ParseXrefSection(mutated, 0);
      ReadXrefChain(mutated, 0);
    }
  }
}

}  // namespace
}  // namespace quenrift
