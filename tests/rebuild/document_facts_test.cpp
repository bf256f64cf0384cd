/*
 * Runs ReadDocumentFacts on PDFs that Ghostscript makes on the spot and compares the facts with
 * what the PostScript source put in. Variants of one PDF/A file, changed by a Python script or by
 * blanking bytes in memory, show where a fact comes from when the information dictionary and the
 * XMP packet differ or one is gone. Two further tests feed small hand-written cases straight to
 * TextStringToUtf8 and PdfLexer, without outside tools.
 */
#include "rebuild/document_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

// Ghostscript writes the information a pdfmark gives and a page tree.
std::vector<uint8_t> PdfMadeWithInformation(const ScratchDir& scratch, int pages) {
  std::ofstream ps(scratch / "info.ps");
  // The title carries escaped parentheses. The author is UTF-16BE in hex: after the mark FEFF come
  // 0041 0064 0061 4E2D, expected back as "Ada" and the UTF-8 bytes E4 B8 AD.
  ps << "%!PS\n[ /Title (Quarterly \\(draft\\) report) /Author <FEFF0041006400614E2D> /DOCINFO pdfmark\n"
     << "/Helvetica findfont 14 scalefont setfont\n";
  for (int page = 0; page < pages; ++page) ps << "72 720 moveto (page " << page << ") show showpage\n";
  ps.close();
  scratch.RunOrFail("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o info.pdf info.ps >/dev/null 2>&1");
  return scratch.ReadFile("info.pdf");
}

TEST(DocumentFacts, TitleAuthorDateAndPagesOfARealDocument) {
  ScratchDir scratch;
  const std::vector<uint8_t> pdf = PdfMadeWithInformation(scratch, 3);
  const DocumentFacts facts = ReadDocumentFacts(pdf);
  EXPECT_EQ(facts.title, "Quarterly (draft) report");
  EXPECT_EQ(facts.author, "Ada\xE4\xB8\xAD");
  ASSERT_TRUE(facts.created);
  // A search by rfind from position 0 can match only there, so this asks whether the date begins
  // with "D:".
  EXPECT_EQ(facts.created->rfind("D:", 0), 0u) << *facts.created;
  EXPECT_EQ(facts.pages, 3);
}

// Ghostscript's PDF/A output: the same facts in /Info and in the XMP packet.
std::vector<uint8_t> PdfaWithInformation(const ScratchDir& scratch) {
  std::ofstream ps(scratch / "pdfa.ps");
  ps << "%!PS\n[ /Title (Quarterly report) /Author (Ada) /DOCINFO pdfmark\n"
     << "/Helvetica findfont 14 scalefont setfont 72 720 moveto (page) show showpage\n";
  ps.close();
  scratch.RunOrFail("gs -q -dNOPAUSE -dBATCH -dSAFER -dPDFA=2 -dPDFACompatibilityPolicy=1 "
                    "-sColorConversionStrategy=RGB -sDEVICE=pdfwrite -o pdfa.pdf pdfa.ps >/dev/null 2>&1");
  return scratch.ReadFile("pdfa.pdf");
}

// Blanks the trailer's /Info reference, keeping every offset.
void ForgetInformation(std::vector<uint8_t>& pdf) {
  const std::string text(pdf.begin(), pdf.end());
  const size_t info = text.rfind("/Info ");
  ASSERT_NE(info, std::string::npos);
  // In "/Info 2 0 R" the " R" lies 9 past the start; adding 2 takes in both its characters, so 11
  // bytes become spaces.
  const size_t end = text.find(" R", info) + 2;
  std::fill(pdf.begin() + static_cast<std::ptrdiff_t>(info), pdf.begin() + static_cast<std::ptrdiff_t>(end), ' ');
}

// An incremental update that gives the catalogue's metadata object a new,
// Flate-compressed packet and leaves /Info out of the last trailer.
constexpr const char* kCompressedPacketUpdate = R"PY(
import re, zlib
pdf = open("pdfa.pdf", "rb").read()
packet = (b"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description xmp:CreateDate='2001-02-03T04:05:06Z'>"
          b"<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>R&amp;D &#x4E2D;</rdf:li></rdf:Alt></dc:title>"
          b"<dc:creator><rdf:Seq><rdf:li>Ada</rdf:li><rdf:li>Grace</rdf:li></rdf:Seq></dc:creator>"
          b"</rdf:Description></rdf:RDF></x:xmpmeta>")
data = zlib.compress(packet)
number = int(re.search(rb"/Metadata (\d+) 0 R", pdf).group(1))
size = int(re.search(rb"/Size (\d+)", pdf).group(1))
root = re.search(rb"/Root (\d+ \d+ R)", pdf).group(1)
previous = int(re.findall(rb"startxref\s+(\d+)", pdf)[-1])
obj = (b"%d 0 obj\n<</Type/Metadata/Subtype/XML/Filter/FlateDecode/Length %d>>stream\n" % (number, len(data))
       + data + b"\nendstream\nendobj\n")
xref = b"xref\n%d 1\n%010d 00000 n \ntrailer\n<</Size %d/Root %s/Prev %d>>\nstartxref\n%d\n%%%%EOF\n" % (
    number, len(pdf), size, root, previous, len(pdf) + len(obj))
open("updated.pdf", "wb").write(pdf + obj + xref)
)PY";

TEST(DocumentFacts, TheMetadataPacketTellsWhatTheInformationDictionaryDoesNot) {
  ScratchDir scratch;
  std::vector<uint8_t> pdfa = PdfaWithInformation(scratch);
  const DocumentFacts both = ReadDocumentFacts(pdfa);
  EXPECT_EQ(both.title, "Quarterly report");
  ASSERT_TRUE(both.created);
  EXPECT_EQ(both.created->rfind("D:", 0), 0u) << "the information dictionary comes first: " << *both.created;

  // The script reads the pdfa.pdf that PdfaWithInformation left on disk and writes updated.pdf, so
  // the vector pdfa still holds the first packet for the last part.
  const std::string update = kCompressedPacketUpdate;
  scratch.WriteFile("update.py", std::vector<uint8_t>(update.begin(), update.end()));
  scratch.RunOrFail("python3 update.py");
  const DocumentFacts compressed = ReadDocumentFacts(scratch.ReadFile("updated.pdf"));
  EXPECT_EQ(compressed.title, "R&D \xE4\xB8\xAD");
  EXPECT_EQ(compressed.author, "Ada; Grace");
  EXPECT_EQ(compressed.created, "2001-02-03T04:05:06Z");
  // The appended table lists just the metadata object; the page tree stays in the older part that
  // /Prev points back to.
  EXPECT_EQ(compressed.pages, 1);

  ForgetInformation(pdfa);
  const DocumentFacts packetOnly = ReadDocumentFacts(pdfa);
  EXPECT_EQ(packetOnly.title, "Quarterly report");
  EXPECT_EQ(packetOnly.author, "Ada");
  ASSERT_TRUE(packetOnly.created);
  // The packet's form has a T between date and time, as in 2001-02-03T04:05:06Z. A "D:" date has
  // none, so the T shows which source was read.
  EXPECT_NE(packetOnly.created->find('T'), std::string::npos) << *packetOnly.created;
  EXPECT_EQ(packetOnly.pages, 1);
}

TEST(DocumentFacts, WhatCannotBeReadStaysUnknown) {
  ScratchDir scratch;
  std::vector<uint8_t> pdf = PdfMadeWithInformation(scratch, 2);
  // Empty input, a real PDF that has lost its closing startxref line with its second half, and
  // bytes without PDF syntax.
  const std::vector<uint8_t> cases[] = {
      {},
      std::vector<uint8_t>(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(pdf.size() / 2)),
      std::vector<uint8_t>(300, 'x'),
  };
  for (const std::vector<uint8_t>& bytes : cases) {
    const DocumentFacts facts = ReadDocumentFacts(bytes);
    EXPECT_FALSE(facts.title || facts.author || facts.created || facts.pages) << bytes.size();
  }
}

TEST(DocumentFacts, TextStringsBecomeUtf8) {
  // Strings holding a zero byte need an explicit length, or they would end at it. "\x00" stands
  // apart from "A" because the escape would take the A as a further hex digit. The pair D83D DE00
  // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  const struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xE9", "caf\xC3\xA9"},
      {std::string("\xFE\xFF\x00" "A\x4E\x2D", 6), "A\xE4\xB8\xAD"},
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},  // a pair of surrogates
      {std::string("\xFE\xFF\xDC\x00", 4), "\xEF\xBF\xBD"},              // a lone one
  };
  for (const auto& [bytes, utf8] : cases) EXPECT_EQ(TextStringToUtf8(bytes), utf8);
}

// Literal strings keep their bytes with the escapes undone; hex strings are
// decoded, a missing last digit read as 0.
TEST(DocumentFacts, StringsKeepTheirBytes) {
  // In the first case \101 is octal for A, and the backslash before a real line end removes both,
  // so B follows directly. In the last, 414 is read as 41 40, which is "A@".
  const struct {
    std::string source;
    std::string text;
  } cases[] = {
      {"(Line\\nTwo \\(x\\) \\101\\\nB)", "Line\nTwo (x) AB"},
      {"(a (nested) pair)", "a (nested) pair"},
      {"<48 65 6C6C6F>", "Hello"},
      {"<414>", "A@"},
  };
  for (const auto& [source, text] : cases) {
    const std::vector<uint8_t> bytes(source.begin(), source.end());
    PdfLexer lexer(bytes, 0);
    const std::optional<PdfValue> value = lexer.TakeValue();
    ASSERT_TRUE(value) << source;
    EXPECT_EQ(value->text, text) << source;
  }
}

}  // namespace
}  // namespace quenrift
