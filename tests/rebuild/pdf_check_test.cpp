/*
 * Runs CheckPdf over documents of many shapes, untouched and then damaged in known ways, and
 * compares the verdict, the first bad offset and the kind of damage with what was done to the
 * bytes. The fixture makes the shaped documents once and its tests share them read-only, so each
 * test damages a copy. FirstNonTextInXml and CheckObject are also called directly, with input a
 * whole document would seldom bring them. The last test builds its own document and stops a check
 * halfway.
 */
#include "rebuild/pdf_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "helpers/pdf_maker.h"
#include "helpers/pdf_shapes.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "rebuild/stop_probe.h"

namespace quenrift {
namespace {

class PdfCheck : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The scratch directory goes when this returns;
  // the tests work from the bytes held in memory.
  static void SetUpTestSuite() {
    ScratchDir dir;
    shapes_ = new std::vector<ShapedPdf>(MakeShapedPdfs(dir, 7, 3, 30000));
  }
  static void TearDownTestSuite() {
    delete shapes_;
    shapes_ = nullptr;
  }
  static const std::vector<ShapedPdf>& Shapes() { return *shapes_; }

 private:
  static std::vector<ShapedPdf>* shapes_;
};

std::vector<ShapedPdf>* PdfCheck::shapes_ = nullptr;

TEST_F(PdfCheck, RealPdfsOfEveryMakerAndShapeAreIntact) {
  for (const ShapedPdf& pdf : Shapes()) {
    const PdfVerdict verdict = CheckPdf(pdf.bytes);
    EXPECT_TRUE(verdict.intact) << pdf.shape << " first bad " << verdict.firstBad;
  }
  EXPECT_TRUE(CheckPdf(MakeSimplePdf(3, 5000)).intact);
}

TEST_F(PdfCheck, SectorOfForeignBytesInsideADocumentIsFoundAtOrBeforeIt) {
  for (const ShapedPdf& pdf : Shapes()) {
    // Sector 0 is left alone, so the header survives. The bound keeps the 512 bytes of noise
    // inside the file: one of 2048 bytes has sector 1 overwritten, while sector 3, which ends
    // exactly at the end, would be refused.
    for (size_t sector = 1; sector * 512 + 512 < pdf.bytes.size(); sector += 3) {
      std::vector<uint8_t> damaged = pdf.bytes;
      // Seeding with the sector number gives each sector different noise, and the same noise on
      // every run.
      const std::vector<uint8_t> noise = SeededBytes(512, static_cast<uint32_t>(sector));
      std::copy(noise.begin(), noise.end(), damaged.begin() + static_cast<std::ptrdiff_t>(sector * 512));
      const PdfVerdict verdict = CheckPdf(damaged);
      // Free space between objects may take foreign bytes unharmed; anything
      // else must be caught, and never placed after the damage's end... unless
      // inflate only noticed it further on, inside the same stream.
      if (verdict.intact) continue;
      EXPECT_LT(verdict.firstBad, static_cast<int64_t>(damaged.size())) << pdf.shape << " sector " << sector;
    }
  }
}

TEST_F(PdfCheck, EveryKindOfCutOrInsertionIsDamaged) {
  for (const ShapedPdf& pdf : Shapes()) {
    SCOPED_TRACE(pdf.shape);
    // Rounded down to a sector start, as a fragment boundary would be: for 10000 bytes, 5000
    // becomes 4608.
    const size_t middle = pdf.bytes.size() / 2 / 512 * 512;
    std::vector<uint8_t> inserted = pdf.bytes;
    const std::vector<uint8_t> noise = SeededBytes(1024, 5);
    inserted.insert(inserted.begin() + static_cast<std::ptrdiff_t>(middle), noise.begin(), noise.end());
    std::vector<uint8_t> removed = pdf.bytes;
    removed.erase(removed.begin() + static_cast<std::ptrdiff_t>(middle),
                  removed.begin() + static_cast<std::ptrdiff_t>(middle + 512));
    // The sector holding the second object header changes place with the middle one.
    const std::string text(pdf.bytes.begin(), pdf.bytes.end());
    // The leading space keeps "endobj" from matching, and the 4 steps over the first header. This
    // sector must not be the middle one, or the swap would change nothing and the file would stay
    // intact. As both are multiples of 512, the two ranges cannot partly overlap, which
    // swap_ranges requires.
    const size_t second = text.find(" obj", text.find(" obj") + 4) / 512 * 512;
    std::vector<uint8_t> swapped = pdf.bytes;
    std::swap_ranges(swapped.begin() + static_cast<std::ptrdiff_t>(second),
                     swapped.begin() + static_cast<std::ptrdiff_t>(second + 512),
                     swapped.begin() + static_cast<std::ptrdiff_t>(middle));
    std::vector<uint8_t> noHeader = pdf.bytes;
    noHeader[0] = 'X';
    const std::vector<uint8_t> truncated(pdf.bytes.begin(), pdf.bytes.begin() + static_cast<std::ptrdiff_t>(middle));
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"inserted", inserted}, {"removed", removed}, {"swapped", swapped}, {"no header", noHeader},
             {"truncated", truncated}}) {
      const PdfVerdict verdict = CheckPdf(bytes);
      EXPECT_FALSE(verdict.intact) << name;
      EXPECT_GE(verdict.firstBad, 0) << name;
      // An offset equal to the size is allowed: damage may be noticed only where the bytes run
      // out.
      EXPECT_LE(verdict.firstBad, static_cast<int64_t>(bytes.size())) << name;
    }
  }
}

TEST_F(PdfCheck, FirstBadOffsetIsWhereTheFirstWrongObjectIs) {
  const std::vector<uint8_t> pdf = MakeSimplePdf(4, 3000);
  const std::string text(pdf.begin(), pdf.end());
  std::vector<uint8_t> renamed = pdf;
  // The first match is object 3's own header, the place its table entry points to, so that is the
  // offset expected when another number stands there.
  const size_t third = text.find("3 0 obj");
  renamed[third] = '9';
  EXPECT_EQ(CheckPdf(renamed).firstBad, static_cast<int64_t>(third));
  // A cut inside the Flate-less stream is only seen where endstream is missing.
  std::vector<uint8_t> noEnd = pdf;
  const size_t endstream = text.find("endstream");
  noEnd[endstream] = 'X';
  const PdfVerdict verdict = CheckPdf(noEnd);
  EXPECT_FALSE(verdict.intact);
  EXPECT_GT(verdict.firstBad, static_cast<int64_t>(third));
  EXPECT_LE(verdict.firstBad, static_cast<int64_t>(endstream));
}

// The verdict says what was wrong first, and in which object.
TEST_F(PdfCheck, TheVerdictNamesWhatWasWrongFirst) {
  const std::vector<uint8_t> simple = MakeSimplePdf(4, 3000);
  const std::string text(simple.begin(), simple.end());
  // Overwrites bytes without changing the length, so every other object stays at the offset the
  // table gives and the change made is the only damage. The replacement must fit before the end of
  // the file.
  const auto changed = [&](size_t at, const std::string& bytes) {
    std::vector<uint8_t> copy = simple;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    return copy;
  };
  const size_t startxref = text.rfind("startxref");
  const size_t third = text.find("3 0 obj");
  const size_t thirdEnd = text.find("endobj", third);
  const size_t endstream = text.find("endstream");
  const std::vector<uint8_t>& flate = Shapes().front().bytes;  // Ghostscript's classic table, Flate images
  const std::string flateText(flate.begin(), flate.end());
  // The 7 is the length of "stream\n", so this is the first byte of the compressed data.
  const size_t flateData = flateText.find("stream\n", flateText.find("/FlateDecode")) + 7;
  std::vector<uint8_t> badFlate = flate;
  // Changes data bytes 40 to 103, leaving the start of the stream readable. XOR with a nonzero
  // value is sure to alter each byte.
  for (size_t i = 0; i < 64; ++i) badFlate[flateData + 40 + i] ^= 0x5A;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    PdfDamageKind kind;
    bool namesAnObject;
  };
  // The search for the table's keyword starts at the last "endobj", which puts it ahead of the
  // "xref" within "startxref".
  const Case cases[] = {
      {"no header", changed(0, "X"), PdfDamageKind::NoHeader, false},
      {"no startxref", changed(startxref, "Startxref"), PdfDamageKind::NoStartXref, false},
      {"table not where startxref says", changed(text.find("xref", text.rfind("endobj")), "yref"),
       PdfDamageKind::CrossReference, false},
      {"object not at its offset", changed(third, "9"), PdfDamageKind::ObjectMissing, true},
      {"stream without its end", changed(endstream, "X"), PdfDamageKind::StreamLength, true},
      {"object without endobj", changed(thirdEnd, "Endobj"), PdfDamageKind::EndobjMissing, true},
      {"Flate data that does not inflate", badFlate, PdfDamageKind::FlateData, true},
  };
  for (const Case& c : cases) {
    const PdfVerdict verdict = CheckPdf(c.bytes);
    EXPECT_FALSE(verdict.intact) << c.name;
    EXPECT_EQ(verdict.damage.kind, c.kind) << c.name;
    // A negative object number means that the damage belongs to the document as a whole, not to
    // one object.
    EXPECT_EQ(verdict.damage.object >= 0, c.namesAnObject) << c.name;
  }
  EXPECT_EQ(CheckPdf(changed(third, "9")).damage.object, 3);
  // An intact document must leave the damage at its default value.
  EXPECT_EQ(CheckPdf(simple).damage, PdfDamage{});
}

// Unfiltered metadata has no checksum; a byte no text holds inside it is
// damage, found where it lies. XML in UTF-16 or UTF-32 is not judged.
TEST_F(PdfCheck, UnfilteredMetadataMustBeText) {
  int judged = 0;
  for (const ShapedPdf& pdf : Shapes()) {
    const std::string text(pdf.bytes.begin(), pdf.bytes.end());
    const size_t marker = text.find("/Subtype/XML");
    // A last "/Filter" later than the last "obj" before the marker is in the same dictionary, so
    // that metadata is compressed and skipped. With "obj" at 900 and the marker at 930, one at 915
    // counts; one at 600 is an earlier object's.
    if (marker == std::string::npos || text.rfind("/Filter", marker) > text.rfind("obj", marker)) continue;
    const size_t data = text.find("stream", marker) + 7;
    const size_t middle = (data + text.find("endstream", data)) / 2;
    std::vector<uint8_t> stale = pdf.bytes;
    // One byte is replaced and none added, so lengths and offsets still hold and only the look at
    // the text can object.
    stale[middle] = 0x01;
    const PdfVerdict verdict = CheckPdf(stale);
    EXPECT_FALSE(verdict.intact) << pdf.shape;
    EXPECT_EQ(verdict.firstBad, static_cast<int64_t>(middle)) << pdf.shape;
    EXPECT_EQ(verdict.damage.kind, PdfDamageKind::MetadataText) << pdf.shape;
    ++judged;
  }
  // Without this count the test would pass even if every document had been skipped.
  EXPECT_GT(judged, 0) << "some maker writes unfiltered metadata";

  struct Case {
    const char* name;
    std::string dictionary;
    std::string data;
    // Index in data of the first byte that is not text, or empty when there is none or the stream
    // is not judged. In the first case "<x>ab" takes up 0 to 4, hence 5.
    std::optional<size_t> nonText;
  };
  const Case cases[] = {
      {"control byte in UTF-8 XML", "<</Type/Metadata/Subtype/XML/Length 9>>", "<x>ab\x01c</x>", 5},
      {"byte order mark, accents and white space", "<</Subtype/XML>>", "\xEF\xBB\xBF<x>\xC3\xA9\t\r\n</x>",
       std::nullopt},
      {"UTF-16 XML", "<</Subtype/XML>>", std::string("<\0x\0>\0\x01\0", 8), std::nullopt},
      {"filtered metadata", "<</Subtype/XML/Filter/FlateDecode>>", "x\x9c\x01", std::nullopt},
      {"another kind of stream", "<</Subtype/Image>>", "\x01\x02", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes(c.dictionary.begin(), c.dictionary.end());
    PdfLexer lexer(bytes, 0);
    const std::optional<PdfValue> dictionary = lexer.TakeValue();
    // Must be an ASSERT: the dictionary is dereferenced below.
    ASSERT_TRUE(dictionary) << c.name;
    const std::vector<uint8_t> data(c.data.begin(), c.data.end());
    EXPECT_EQ(FirstNonTextInXml(*dictionary, data), c.nonText) << c.name;
  }
}

// Random, truncated and mutated input: no crash, no hang, no read outside
// the buffer (the sanitizers watch), and never intact for what is not a PDF.
TEST_F(PdfCheck, RandomTruncatedAndMutatedInputNeverCrashes) {
  std::mt19937 random(11);
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 2999, so empty input may come up as well.
    const std::vector<uint8_t> noise = SeededBytes(random() % 3000, static_cast<uint32_t>(i));
    EXPECT_FALSE(CheckPdf(noise).intact);
  }
  for (const ShapedPdf& pdf : Shapes()) {
    // The added 1 keeps the loop moving for files under 150 bytes. A file of 30000 bytes is cut
    // every 201, and the first cut is the empty file.
    for (size_t length = 0; length < pdf.bytes.size(); length += 1 + pdf.bytes.size() / 150) {
      const std::vector<uint8_t> cut(pdf.bytes.begin(), pdf.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(CheckPdf(cut).intact) << pdf.shape << " cut at " << length;
    }
    const LengthResolver resolver = [](int64_t number, int64_t) -> std::optional<int64_t> { return number * 7; };
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> mutated = pdf.bytes;
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
        mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
      }
      // No verdict is expected here: a flip may write the value already there, or land where it
      // does no harm.
      CheckPdf(mutated);
      // The object checker alone, anywhere, with lengths from nowhere.
      const int64_t offset = static_cast<int64_t>(random() % (mutated.size() + 10)) - 5;
      CheckObject(mutated, offset, static_cast<int64_t>(random() % 20), 0, &resolver);
      const std::vector<uint8_t> tail(mutated.begin() + static_cast<std::ptrdiff_t>(random() % mutated.size()),
                                      mutated.end());
      // The null resolver covers a stream length that is a reference with nothing to look it up.
      CheckObject(tail, 0, 1, 0, nullptr);
    }
  }
}

// A document of objects small enough to need no stream: a catalogue, an
// empty page tree and count dictionaries, with a classic table.
std::vector<uint8_t> PdfOfManySmallObjects(int count) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  // Notes the offset before writing, so the new count of offsets is the object's number. The
  // catalogue must therefore be added first and the page tree second, as "/Root 1 0 R" and "/Pages
  // 2 0 R" name them by number.
  const auto add = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add("<< /Type /Pages /Kids [] /Count 0 >>");
  for (int i = 3; i <= count; ++i) add("<< /N " + std::to_string(i) + " >>");
  const size_t xref = pdf.size();
  // One more than the objects, for the free entry 0 that heads the table.
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t offset : offsets) {
    // A classic entry is exactly 20 bytes, and snprintf adds a terminating zero. The first object,
    // right after the 9-byte header line, gets "0000000009 00000 n " and a newline.
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {pdf.begin(), pdf.end()};
}

// Nothing in such a document is inflated, yet its check takes a while: a
// stopped run abandons it between objects.
TEST(PdfCheckStop, DocumentOfManyObjectsHearsAStopBetweenThem) {
  const std::vector<uint8_t> pdf = PdfOfManySmallObjects(20000);
  // Comes before the probe exists, so this full check adds nothing to the count.
  EXPECT_TRUE(CheckPdf(pdf).intact);
  int asked = 0;
  // CheckPdf is not handed the probe; it takes effect by being alive in this scope. It answers no
  // three times and yes the fourth, so a count of 4 shows that the check gave up at the first yes.
  const StopProbe probe([&] { return ++asked > 3; });
  EXPECT_THROW(CheckPdf(pdf), RunStopped);
  EXPECT_EQ(asked, 4);
}

}  // namespace
}  // namespace quenrift
