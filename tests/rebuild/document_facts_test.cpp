#include "rebuild/document_facts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

// Ghostscript writes the information a pdfmark gives and a page tree.
std::vector<uint8_t> PdfMadeWithInformation(const ScratchDir& scratch, int pages) {
  std::ofstream ps(scratch / "info.ps");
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
  EXPECT_EQ(facts.created->rfind("D:", 0), 0u) << *facts.created;
  EXPECT_EQ(facts.pages, 3);
}

TEST(DocumentFacts, WhatCannotBeReadStaysUnknown) {
  ScratchDir scratch;
  std::vector<uint8_t> pdf = PdfMadeWithInformation(scratch, 2);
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
