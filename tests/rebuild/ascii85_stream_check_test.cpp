#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "rebuild/ascii85.h"
#include "rebuild/pdf_check.h"

namespace quenrift {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct DecodeCase {
  const char* name;
  std::string data;
  std::string decoded;
  std::optional<int64_t> firstBad;
};

TEST(Ascii85, DecodesWhatItsWritersWriteAndNamesTheFirstByteThatIsNot) {
  const DecodeCase cases[] = {
      {"FullAndPartialGroups", "87cURD_*#TDfTZ)~>", "Hello, world", std::nullopt},
      {"ZeroGroupAndWhiteSpace", "z@:\nB ~>\r\n", std::string("\0\0\0\0ab", 6), std::nullopt},
      {"OpeningMarkKept", "<~87cURD_*#TDfTZ)~>", "Hello, world", std::nullopt},
      {"ByteOutsideTheAlphabet", "87cU{D_*#TDfTZ)~>", "", 4},
      {"GroupAboveThirtyTwoBits", "uuuuu~>", "", 4},
      {"ZInsideAGroup", "87czR~>", "", 3},
      {"SomethingAfterTheEnd", "87cURD_*#TDfTZ)~>x", "", 17},
      {"LoneCharacterBeforeTheEnd", "87cURD_*#TD~>", "", 11},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data = Bytes(c.data);
    const Ascii85Data text = DecodeAscii85(data);
    EXPECT_EQ(text.firstBad, c.firstBad);
    if (!c.firstBad) {
      EXPECT_EQ(text.decoded, Bytes(c.decoded));
    }
  }
}

// A ReportLab document, whose content streams are ASCII base-85 text of Flate
// data: a changed byte of such a stream is found, whether it leaves the text
// base 85 (the inflate finds it) or not.
TEST(Ascii85, ReportLabStreamsAreCheckedThroughTheirText) {
  ScratchDir dir;
  dir.RunOrFail("/usr/bin/python3 -c \"from reportlab.pdfgen import canvas\n"
                "page = canvas.Canvas('letter.pdf', invariant=1)\n"
                "for line in range(40): page.drawString(50, 800 - 15 * line, 'Ledger line %d of the letter' % line)\n"
                "page.showPage()\npage.save()\"");
  const std::vector<uint8_t> pdf = dir.ReadFile("letter.pdf");
  ASSERT_TRUE(CheckPdf(pdf).intact);
  const std::string text(pdf.begin(), pdf.end());
  const size_t filter = text.find("/Filter [ /ASCII85Decode /FlateDecode ]");
  ASSERT_NE(filter, std::string::npos);
  size_t data = text.find("stream", filter) + 6;
  while (pdf[data] == '\r' || pdf[data] == '\n') ++data;
  const size_t changed = data + 40;
  ASSERT_NE(pdf[changed], '!');

  std::vector<uint8_t> stillText = pdf;
  // One less stays in the alphabet and cannot take its group past 32 bits.
  stillText[changed] = static_cast<uint8_t>(pdf[changed] - 1);
  const PdfVerdict inflateFails = CheckPdf(stillText);
  EXPECT_FALSE(inflateFails.intact);
  EXPECT_EQ(inflateFails.damage.kind, PdfDamageKind::FlateData);
  // Inflate notices a wrong byte some way after it, inside the same stream.
  EXPECT_GE(inflateFails.firstBad, static_cast<int64_t>(changed));
  EXPECT_LT(inflateFails.firstBad, static_cast<int64_t>(text.find("endstream", data)));

  std::vector<uint8_t> notText = pdf;
  notText[changed] = '{';
  const PdfVerdict textFails = CheckPdf(notText);
  EXPECT_FALSE(textFails.intact);
  EXPECT_EQ(textFails.damage.kind, PdfDamageKind::Ascii85Data);
  EXPECT_EQ(textFails.firstBad, static_cast<int64_t>(changed));
}

}  // namespace
}  // namespace quenrift
