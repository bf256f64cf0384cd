/*
 * Builds sectors byte by byte and checks the type code the classifier gives them. A sector goes
 * through the signature rows that its first byte selects, in table order, and the first row that
 * decides ends the search, even when it decides on no type. When none decides, the sector is
 * scored as a FAT directory. The tests follow that path: real signatures, consistency of the
 * format table, directory scoring, then made-up rows that isolate the ordering rules.
 */
#include "engine/classifier.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "carvers/asf.h"
#include "carvers/bmp.h"
#include "carvers/cab.h"
#include "carvers/format_table.h"
#include "carvers/gif.h"
#include "carvers/iso_media.h"
#include "carvers/jet_database.h"
#include "carvers/mp3.h"
#include "carvers/ole2.h"
#include "carvers/ooxml.h"
#include "carvers/png.h"
#include "carvers/raf.h"
#include "carvers/rar.h"
#include "carvers/riff.h"
#include "carvers/sevenzip.h"
#include "carvers/tiff_raw.h"
#include "carvers/x3f.h"
#include "carvers/zip.h"

namespace quenrift {
namespace {

using Bytes = std::vector<uint8_t>;

// The classifier is built on the first call and reused by later ones, so the cases share one
// instance over the real format table.
TypeCode Classify(const uint8_t* sector) {
  static const SectorClassifier classifier(KnownFormats());
  return classifier.Classify(sector);
}

// A literal passed here ends at its first zero byte, because it becomes a string on the way in.
// Pieces containing zeros are therefore written as byte lists.
Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// A zero-filled sector with each given piece written at its offset.
struct Piece {
  size_t offset;
  Bytes bytes;
};

// Pieces are copied in order, so a later one overwrites an earlier one where they overlap. The ASF
// case with a differing tenth byte uses this: the full header goes in first, then a zero at offset
// 9. Nothing checks the length, so a piece must end within kClassifiedBytes.
Bytes SectorWith(const std::vector<Piece>& pieces) {
  Bytes sector(kClassifiedBytes, 0);
  for (const Piece& piece : pieces) std::copy(piece.bytes.begin(), piece.bytes.end(), sector.begin() + piece.offset);
  return sector;
}

// All sixteen bytes of the identifier, though the test compares the first eleven; one case below
// changes the other five and still expects a match.
const Bytes kAsfHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Bytes kAsfFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

struct SignatureCase {
  const char* name;
  std::vector<Piece> pieces;
  TypeCode expected;
};

class ClassifySignature : public testing::TestWithParam<SignatureCase> {};

TEST_P(ClassifySignature, GivesTheCodeOfTheFirstMatchingTest) {
  const Bytes sector = SectorWith(GetParam().pieces);
  EXPECT_EQ(Classify(sector.data()), GetParam().expected);
}

// Kept as a named list because a later test also reads the expected codes from it. Near misses sit
// beside the matches to pin down which bytes count. A BMP needs zeros at offsets 6 to 9, so a 1 at
// offset 8 refuses it. An ISO file needs its first two bytes zero, so a box size of 0x00010018 is
// not recognised. A sector that has both RIFF and the Jet text gets the Jet code, since that test
// runs earlier.
const std::vector<SignatureCase> kSignatureCases = {
        SignatureCase{"AllZero", {}, kTypeNone},
        SignatureCase{"JpegApp0", {{0, {0xFF, 0xD8, 0xFF, 0xE0}}}, kTypeJpegApp},
        SignatureCase{"JpegApp1", {{0, {0xFF, 0xD8, 0xFF, 0xE1}}}, kTypeJpegApp},
        SignatureCase{"JpegQuantTable", {{0, {0xFF, 0xD8, 0xFF, 0xDB}}}, kTypeJpegOther},
        SignatureCase{"JpegApp2", {{0, {0xFF, 0xD8, 0xFF, 0xE2}}}, kTypeJpegOther},
        SignatureCase{"Gif89a", {{0, Text("GIF89a")}}, kTypeGif},
        SignatureCase{"Gif87a", {{0, Text("GIF87a")}}, kTypeGif},
        SignatureCase{"BmpWithZeroReserved", {{0, Text("BM")}, {2, {0x36, 0x10}}}, kTypeBmp},
        SignatureCase{"BmpWithReservedSet", {{0, Text("BM")}, {8, {0x01}}}, kTypeNone},
        SignatureCase{"Ole2", {{0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}}}, kTypeOle2},
        SignatureCase{"JetDatabase", {{0, {0x00, 0x01, 0x00, 0x00}}, {4, Text("Standard Jet DB")}}, kTypeJetDb},
        SignatureCase{"JetTestComesBeforeRiff", {{0, Text("RIFF")}, {4, Text("Standard Jet DB")}}, kTypeJetDb},
        SignatureCase{"RiffAvi", {{0, Text("RIFF")}, {8, Text("AVI ")}}, kTypeRiffAvi},
        SignatureCase{"RiffCdxa", {{0, Text("RIFF")}, {8, Text("CDXA")}}, kTypeRiffCdxa},
        SignatureCase{"RiffWave", {{0, Text("RIFF")}, {8, Text("WAVE")}}, kTypeRiffWave},
        SignatureCase{"RiffAcon", {{0, Text("RIFF")}, {8, Text("ACON")}}, kTypeRiffAcon},
        SignatureCase{"RiffOfAnotherForm", {{0, Text("RIFF")}, {8, Text("WEBP")}}, kTypeNone},
        SignatureCase{"AsfWithFileProperties", {{0, kAsfHeader}, {30, kAsfFileProperties}}, kTypeAsfFileProperties},
        SignatureCase{"AsfWithAnotherObject", {{0, kAsfHeader}}, kTypeAsfOther},
        SignatureCase{"AsfHeaderComparedOnElevenBytes",
                      {{0, Bytes(kAsfHeader.begin(), kAsfHeader.begin() + 11)}, {11, {1, 2, 3, 4, 5}},
                       {30, kAsfFileProperties}},
                      kTypeAsfFileProperties},
        SignatureCase{"AsfFilePropertiesComparedOnElevenBytes",
                      {{0, kAsfHeader}, {30, Bytes(kAsfFileProperties.begin(), kAsfFileProperties.begin() + 11)},
                       {41, {9, 9, 9, 9, 9}}},
                      kTypeAsfFileProperties},
        SignatureCase{"AsfHeaderDifferingInItsTenthByte", {{0, kAsfHeader}, {9, {0x00}}}, kTypeNone},
        SignatureCase{"Iso3gp", {{2, {0x00, 0x18}}, {4, Text("ftyp3gp4")}}, kTypeIso3gp},
        SignatureCase{"IsoMp4", {{2, {0x00, 0x18}}, {4, Text("ftypmp42")}}, kTypeIsoMp4},
        SignatureCase{"IsoOtherBrand", {{2, {0x00, 0x20}}, {4, Text("ftypM4A ")}}, kTypeIsoOther},
        SignatureCase{"IsoWithLargeBoxIsNotRecognised", {{0, {0x00, 0x01, 0x00, 0x18}}, {4, Text("ftypmp42")}},
                      kTypeNone},
        SignatureCase{"Png", {{0, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}}}, kTypePng},
        SignatureCase{"Id3", {{0, Text("ID3")}, {3, {0x03}}}, kTypeId3},
        SignatureCase{"TiffIntel", {{0, {0x49, 0x49, 0x2A, 0x00}}}, kTypeTiffRaw},
        SignatureCase{"TiffMotorola", {{0, {0x4D, 0x4D, 0x00, 0x2A}}}, kTypeTiffRaw},
        SignatureCase{"OlympusIntel", {{0, {0x49, 0x49, 0x52, 0x4F}}}, kTypeTiffRaw},
        SignatureCase{"OlympusMotorola", {{0, {0x4D, 0x4D, 0x4F, 0x52}}}, kTypeTiffRaw},
        SignatureCase{"PanasonicIntel", {{0, {0x49, 0x49, 0x55, 0x00}}}, kTypeTiffRaw},
        SignatureCase{"PanasonicMotorola", {{0, {0x4D, 0x4D, 0x00, 0x55}}}, kTypeTiffRaw},
        SignatureCase{"X3f", {{0, Text("FOVb")}}, kTypeX3f},
        SignatureCase{"Raf", {{0, Text("FUJIFILMCCD-RAW 0201")}}, kTypeRaf},
        SignatureCase{"RafWithoutTheTrailingSpace", {{0, Text("FUJIFILMCCD-RAW")}, {15, {0x5F}}}, kTypeNone},
        SignatureCase{"Rar", {{0, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0xCF}}}, kTypeRar},
        SignatureCase{"RarComparesItsZeroByte", {{0, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00}}}, kTypeNone},
        SignatureCase{"Zip", {{0, {0x50, 0x4B, 0x03, 0x04}}, {30, Text("mimetype")}}, kTypeZip},
        SignatureCase{"Ooxml", {{0, {0x50, 0x4B, 0x03, 0x04}}, {30, Text("[Content_Types].xml")}}, kTypeOoxml},
        SignatureCase{"Cab", {{0, Text("MSCF")}}, kTypeCab},
        SignatureCase{"SevenZip", {{0, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x03}}}, kType7z},
        SignatureCase{"Pdf", {{0, Text("%PDF-1.7\n%\xE2\xE3\xCF\xD3")}}, kTypePdf},
        SignatureCase{"PdfWhateverFollows", {{0, Text("%PDF-")}, {5, Bytes(507, 0xFF)}}, kTypePdf},
        SignatureCase{"PdfWithoutItsDash", {{0, Text("%PDF1.4")}}, kTypeNone}};

INSTANTIATE_TEST_SUITE_P(
    EveryCode, ClassifySignature, testing::ValuesIn(kSignatureCases),
    [](const testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

// The classifier tries a format only on sectors starting with a byte its row
// names: a format whose row names too few would go unseen where no case shows it.
TEST(KnownFormats, EveryCodeItGivesIsShownByACase) {
  // Gathered from the expected results. As the signature test checks that those results really
  // come out, a code in this set is one the classifier can reach.
  std::set<TypeCode> shown;
  for (const SignatureCase& signatureCase : kSignatureCases) shown.insert(signatureCase.expected);
  for (const FileFormat& format : KnownFormats()) {
    for (const FileKind& kind : format.kinds) {
      // Kinds with kTypeNone have no code of their own to show, so they need no case.
      if (kind.code != kTypeNone) {
        EXPECT_TRUE(shown.contains(kind.code)) << kind.name;
      }
    }
  }
}

// Reports and hit lists keep the codes and names: two kinds must never share one.
TEST(KnownFormats, CodesAndNamesAreEachGivenOnce) {
  // The sets start with the codes and names that are taken outside the format table, so a format
  // using one of them fails just like a duplicate between two formats.
  std::set<TypeCode> codes{kTypeNone, kTypeFatDirectory};
  std::set<std::string> names{"none", "fat-directory", "unknown"};
  for (const FileFormat& format : KnownFormats()) {
    for (const FileKind& kind : format.kinds) {
      // Must come before the inserts: kTypeNone is already in the set and would be reported as a
      // duplicate.
      if (kind.code == kTypeNone) continue;
      EXPECT_TRUE(codes.insert(kind.code).second) << kind.code;
      EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
    }
  }
}

// One 32-byte directory entry.
struct Entry {
  std::string name;  // the 11 bytes of the short name; its first byte may mark a free or deleted entry
  // The archive bit, as on an ordinary file, so a case that gives just a name describes a file.
  uint8_t attr = 0x20;
  uint16_t date = 0;
  uint32_t size = 0;
};

// Packs a date the way FAT stores it: years since 1980 from bit 9, the month from bit 5, the day
// in the low five bits. 15 June 2009 gives 29 * 512 + 6 * 32 + 15 = 15055. Values are not checked,
// which lets the cases write month 13 or day 0.
uint16_t FatDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

const uint16_t kGoodDate = FatDate(2009, 6, 15);

// Lays the entries out 32 bytes apart from the start of the sector and leaves the rest zero, which
// reads as free entries. The caller must not pass more entries than fit.
Bytes DirectorySector(const std::vector<Entry>& entries) {
  Bytes sector(kClassifiedBytes, 0);
  for (size_t index = 0; index < entries.size(); ++index) {
    uint8_t* entry = sector.data() + index * 32;
    const Entry& e = entries[index];
    // The name's own length is copied. A shorter name leaves zeros in the field, and a longer one
    // would run into the attribute byte and beyond.
    std::copy(e.name.begin(), e.name.end(), entry);
    entry[11] = e.attr;
    // Date and size are stored low byte first. A size of 4000, or 0x0FA0, becomes A0 0F 00 00 at
    // offsets 28 to 31.
    entry[24] = static_cast<uint8_t>(e.date);
    entry[25] = static_cast<uint8_t>(e.date >> 8);
    for (int at = 0; at < 4; ++at) entry[28 + at] = static_cast<uint8_t>(e.size >> (8 * at));
  }
  return sector;
}

const std::string kDeleted = "\xE5";
// Built from a count and a character, because a literal holding a zero byte would give an empty
// string and the names made from it would lose their first byte.
const std::string kFree(1, '\0');
// The first 11 bytes of a long-name entry: sequence byte, then UTF-16 letters.
const std::string kLongName("AR\0E\0P\0O\0R\0", 11);

struct DirectoryCase {
  const char* name;
  std::vector<Entry> entries;
  TypeCode expected;
};

class ClassifyDirectory : public testing::TestWithParam<DirectoryCase> {};

// One good file is enough and so are two deleted entries, while a single deleted entry scores too
// little. One implausible entry rejects the whole sector, whatever the others score.
TEST_P(ClassifyDirectory, ScoresEntriesAndRejectsImplausibleOnes) {
  const Bytes sector = DirectorySector(GetParam().entries);
  EXPECT_EQ(Classify(sector.data()), GetParam().expected);
}

// Sixteen entries of 32 bytes fill 512 bytes. Attributes, size and name characters are all values
// that would reject a live entry, so the case passes only if the deletion mark is looked at first.
std::vector<Entry> SixteenDeleted() {
  std::vector<Entry> entries;
  for (int index = 0; index < 16; ++index) {
    // Whatever else a deleted entry holds is not looked at.
    entries.push_back({kDeleted + "*?<>|\x01\x02\x03\xFF\xFF", 0xFF, 0, 0xFFFFFFFF});
  }
  return entries;
}

// Cases come in pairs around a limit where there is one. The last day of 1984 is refused and the
// first of 1985 accepted; attribute 0x30 is refused, while 0x27, with more bits set but a lower
// high half, passes. A free entry marks the end of the list, so a used entry after it rejects the
// sector, even when good files came before.
INSTANTIATE_TEST_SUITE_P(
    Heuristic, ClassifyDirectory,
    testing::Values(
        DirectoryCase{"DotAndDotDotOnly",
                      {{".          ", 0x10, kGoodDate}, {"..         ", 0x10, kGoodDate}},
                      kTypeFatDirectory},
        DirectoryCase{"OneFileIsEnough", {{"REPORT  PDF", 0x20, kGoodDate, 4000}}, kTypeFatDirectory},
        DirectoryCase{"SixteenDeletedEntries", SixteenDeleted(), kTypeFatDirectory},
        DirectoryCase{"TwoDeletedEntries", {{kDeleted + "EPORT  PDF"}, {kDeleted + "ETTER  DOC"}}, kTypeFatDirectory},
        DirectoryCase{"OneDeletedEntryScoresTooLittle", {{kDeleted + "EPORT  PDF"}}, kTypeNone},
        DirectoryCase{"LongNameEntriesScoreNothing", {{kLongName, 0x0F, 0, 0}}, kTypeNone},
        DirectoryCase{"LongNameBeforeItsShortName",
                      {{kLongName, 0x0F, 0, 0}, {"REPORT~1PDF", 0x20, kGoodDate}},
                      kTypeFatDirectory},
        DirectoryCase{"FreeEntryFollowedByAnother", {{kFree + "          "}, {"REPORT  PDF", 0x20, kGoodDate}},
                      kTypeNone},
        DirectoryCase{"FreeAfterFilesThenAFileAgain",
                      {{"REPORT  PDF", 0x20, kGoodDate}, {kFree + "          "}, {"LETTER  DOC", 0x20, kGoodDate}},
                      kTypeNone},
        DirectoryCase{"DatedBefore1985", {{"OLD     TXT", 0x20, FatDate(1984, 12, 31)}}, kTypeNone},
        DirectoryCase{"Dated1985", {{"OLD     TXT", 0x20, FatDate(1985, 1, 1)}}, kTypeFatDirectory},
        DirectoryCase{"MonthZero", {{"BAD     TXT", 0x20, FatDate(2000, 0, 1)}}, kTypeNone},
        DirectoryCase{"MonthThirteen", {{"BAD     TXT", 0x20, FatDate(2000, 13, 1)}}, kTypeNone},
        DirectoryCase{"DayZero", {{"BAD     TXT", 0x20, FatDate(2000, 5, 0)}}, kTypeNone},
        DirectoryCase{"OneBadEntryAmongGoodOnes",
                      {{"REPORT  PDF", 0x20, kGoodDate}, {"BAD     TXT", 0x20, FatDate(2000, 13, 1)}},
                      kTypeNone},
        DirectoryCase{"AttributeHighBitsTooLarge", {{"REPORT  PDF", 0x30, kGoodDate}}, kTypeNone},
        DirectoryCase{"ArchiveAndSystemAttributes", {{"IO      SYS", 0x27, kGoodDate}}, kTypeFatDirectory},
        DirectoryCase{"DirectoryWithASize", {{"PHOTOS     ", 0x10, kGoodDate, 512}}, kTypeNone},
        DirectoryCase{"NameStartingWithASpace", {{" EPORT  PDF", 0x20, kGoodDate}}, kTypeNone},
        DirectoryCase{"NameWithAStar", {{"REP*RT  PDF", 0x20, kGoodDate}}, kTypeNone},
        DirectoryCase{"NameWithAControlByte", {{"REPORT  PD\x07", 0x20, kGoodDate}}, kTypeNone},
        DirectoryCase{"NameWithHighBytes", {{"R\xC9SUM\xC9  PDF", 0x20, kGoodDate}}, kTypeFatDirectory}),
    [](const testing::TestParamInfo<DirectoryCase>& info) { return std::string(info.param.name); });

// Numbers in a document's text (here the widths of an embedded font, as a
// PDF signer writes them) pass every test of the entries; text is no directory.
TEST(ClassifyDirectoryText, ASectorOfTextIsNoDirectoryEvenWhereItsEntriesPass) {
  // Four characters repeat evenly in 32 bytes, so all entries look alike. Offset 11 holds a space,
  // 0x20, which reads as the archive attribute. Offsets 24 and 25 hold 2 and 7, giving 0x3732,
  // which unpacks to year 27, month 9, day 18: a valid date in 2007.
  std::string text;
  while (text.size() < kClassifiedBytes) text += "278 ";
  // Cut to the exact size, since the loop above may overshoot when the size is not a multiple of
  // four.
  Bytes sector(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kClassifiedBytes));
  EXPECT_EQ(Classify(sector.data()), kTypeNone);
  // The same entries with one byte of a binary field make it a directory.
  sector[31] = 0x00;
  // Offset 31 is the top byte of the first entry's size. The entry tests pass as before, so the
  // different result comes from the check for text alone.
  EXPECT_EQ(Classify(sector.data()), kTypeFatDirectory);
}

// With B in front the name starts with BM, and the spaces and letters at offsets 6 to 9 are not
// zero. The BMP test then answers with kTypeNone, which ends the search before the directory
// scoring that accepted the same entry a moment earlier.
TEST(ClassifyOrder, BmpWithReservedSetIsNothingEvenWhenItLooksLikeADirectory) {
  Bytes directory = DirectorySector({{"AMFILE  TXT", 0x20, kGoodDate}});
  EXPECT_EQ(Classify(directory.data()), kTypeFatDirectory);
  directory[0] = 'B';
  EXPECT_EQ(Classify(directory.data()), kTypeNone);
}

// A small table of made-up formats, to show how rows are tried: byte 0 is
// what the first bytes of a row select by, byte 1 what its test looks at.
Signature AOnOne(const uint8_t* sector) { return sector[1] == '1' ? Signature{31} : std::nullopt; }
// Overlaps the row above on 1 and stands alone on 2, so the result tells which of the two rows
// answered.
Signature BOnOneOrTwo(const uint8_t* sector) {
  return sector[1] == '1' || sector[1] == '2' ? Signature{32} : std::nullopt;
}
// Returning kTypeNone is a decision and stops the search; returning nullopt passes the sector on
// to the next row. The two must not be confused, although both can end in no type.
Signature RefusesThree(const uint8_t* sector) { return sector[1] == '3' ? Signature{kTypeNone} : std::nullopt; }
Signature Always(const uint8_t*) { return 34; }

// The order of the rows is what is being tested. For X1 the first two rows both match and the
// first wins with 31. For X2 the row for any first byte answers 32 before the last row can give
// 34. For Y4 the last row would match, but it does not name Y and is never asked.
constexpr std::array kMadeUpFormats = {
    FileFormat{AOnOne, {'X'}, {{{31, "a"}}}},
    FileFormat{BOnOneOrTwo, FirstBytes::Any(), {{{32, "b"}}}},
    FileFormat{RefusesThree, {'X', 'Y'}, {}},
    FileFormat{Always, {'X', 'Z'}, {{{34, "d"}}}},
};

struct RowCase {
  const char* name;
  std::string start;
  TypeCode expected;
};

class ClassifyByRows : public testing::TestWithParam<RowCase> {};

// The start text supplies bytes 0 and 1, and the zeros after it keep the directory scoring from
// accepting the sector, so an undecided case ends as kTypeNone.
TEST_P(ClassifyByRows, FirstRowThatDecidesAmongThoseItsFirstByteSelects) {
  const SectorClassifier classifier(kMadeUpFormats);
  const Bytes sector = SectorWith({{0, Text(GetParam().start)}});
  EXPECT_EQ(classifier.Classify(sector.data()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MadeUpTable, ClassifyByRows,
    testing::Values(RowCase{"EarlierRowWinsWhereTwoMatch", "X1", 31},
                    RowCase{"RowForAnyFirstByteIsTriedInItsPlace", "X2", 32},
                    RowCase{"RowForAnyFirstByteMatchesAnywhere", "Q2", 32},
                    RowCase{"LaterRowWhenEarlierOnesDoNotDecide", "X4", 34},
                    RowCase{"RefusalEndsTheClassification", "X3", kTypeNone},
                    RowCase{"RefusalForItsOtherFirstByte", "Y3", kTypeNone},
                    RowCase{"RowNotTriedOnAFirstByteItDoesNotName", "Y4", kTypeNone},
                    RowCase{"RowTriedOnItsSecondFirstByte", "Z4", 34}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// Y4 is left undecided by the rows, and the entry is a plausible file, so the directory scoring
// accepts it. Changing byte 1 to 3 keeps the entry plausible but makes a row refuse it, and the
// scoring is no longer reached.
TEST(ClassifyByRows, NoRowDecidingLeavesTheDirectoryTest) {
  const SectorClassifier classifier(kMadeUpFormats);
  Bytes directory = DirectorySector({{"Y4      TXT", 0x20, kGoodDate}});
  EXPECT_EQ(classifier.Classify(directory.data()), kTypeFatDirectory);
  directory[1] = '3';
  EXPECT_EQ(classifier.Classify(directory.data()), kTypeNone);
}

// The limit itself is allowed: the same table shortened by one row, to exactly kMostFileFormats,
// is accepted.
TEST(ClassifyByRows, TableTooLongToSortIsRefused) {
  const std::vector<FileFormat> rows(kMostFileFormats + 1, FileFormat{Always, {'Z'}, {}});
  EXPECT_THROW(SectorClassifier{rows}, std::length_error);
  EXPECT_NO_THROW(SectorClassifier{FormatTable(rows).first(kMostFileFormats)});
}

TEST(IsNameChar, RefusesControlBytesReservedMarksAndFF) {
  const std::string refused = "\\/:*?\"<>|";
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    const bool expected = byte >= 0x20 && byte != 0xFF && refused.find(static_cast<char>(byte)) == std::string::npos;
    EXPECT_EQ(IsNameChar(static_cast<uint8_t>(byte)), expected) << byte;
  }
}

}  // namespace
}  // namespace quenrift
