#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "carvers/rescued_pdf_names.h"
#include "helpers/cli_runner.h"
#include "helpers/dfxml_schema.h"
#include "helpers/page_presence.h"
#include "helpers/pdf_inspection.h"
#include "helpers/pdf_maker.h"
#include "helpers/raw_image.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"

namespace quenrift {
namespace {

constexpr size_t kSector = 512;

// A medium with three PDFs that come back in the three states: one intact,
// one in pieces apart that the rebuild joins, and one with a sector of its
// second page's image overwritten, which stays damaged.
class SalvageCli : public ::testing::Test {
 protected:
  void SetUp() override {
    intact_ = MakeRealPdf(tools.path(), 1, 2, 3000);
    const std::vector<uint8_t> pieces = MakeRealPdf(tools.path(), 2, 3, 6000);
    damagedOriginal_ = MakeRealPdf(tools.path(), 3, 4, 6000);
    tools.WriteFile("damaged.pdf", damagedOriginal_);
    const int64_t image = ObjectOffset(tools, "damaged.pdf", PageImageObjects(tools, "damaged.pdf").at(1));
    const size_t lost = static_cast<size_t>(image + 2048) / kSector * kSector;
    std::vector<uint8_t> damaged = damagedOriginal_;
    const std::vector<uint8_t> stale = SeededBytes(kSector, 11);
    std::copy(stale.begin(), stale.end(), damaged.begin() + static_cast<std::ptrdiff_t>(lost));

    RawImage medium;
    medium.AppendNoise(2, 1);
    intactAt_ = medium.Append(intact_);
    medium.AppendNoise(3, 2);
    const size_t third = pieces.size() / 3 / kSector * kSector;
    piecesAt_ = medium.Append(Slice(pieces, 0, third));
    medium.AppendNoise(4, 3);
    medium.Append(Slice(pieces, third, pieces.size()));
    medium.AppendNoise(3, 4);
    damagedAt_ = medium.Append(damaged);
    dir.WriteFile("image.img", medium.Finish(8));
  }

  CliResult Rescue(const std::string& options = "") {
    std::filesystem::remove_all(dir / "out");
    std::filesystem::remove(dir / "report.json");
    std::filesystem::create_directory(dir / "out");
    return RunCli(dir, "rescue image.img --out out --quiet --report report.json " + options);
  }

  std::string Report() const {
    const std::vector<uint8_t> report = dir.ReadFile("report.json");
    return {report.begin(), report.end()};
  }

  static std::string Name(size_t offset) { return PdfFileName(static_cast<int64_t>(offset)); }
  static std::string SalvagedName(size_t offset) { return SalvagedPdfPath(Name(offset)); }

  ScratchDir dir;
  ScratchDir tools;
  std::vector<uint8_t> intact_, damagedOriginal_;
  size_t intactAt_ = 0, piecesAt_ = 0, damagedAt_ = 0;
};

// Only the PDF that stays damaged gets a salvaged copy: it opens cleanly,
// holds the pages of the original but the one whose image was hit, and the
// report and the closing line say so.
TEST_F(SalvageCli, DamagedPdfGetsASalvagedCopyAndTheOthersNone) {
  const CliResult result = Rescue();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Rescued file 3\nIntact: 1, Rebuilt: 1, Damaged: 1, Salvaged: 1\n");
  EXPECT_FALSE(dir.Exists("out/" + SalvagedName(intactAt_)));
  EXPECT_FALSE(dir.Exists("out/" + SalvagedName(piecesAt_)));
  ASSERT_TRUE(dir.Exists("out/" + SalvagedName(damagedAt_)));

  const std::string copy = "out/" + SalvagedName(damagedAt_);
  EXPECT_TRUE(PassesQpdfCheck(dir, copy));
  EXPECT_TRUE(RendersCleanly(dir, copy));
  const std::vector<std::string> original = PageTexts(tools, "damaged.pdf");
  ASSERT_EQ(original.size(), 4u);
  EXPECT_EQ(PageTexts(dir, copy), (std::vector<std::string>{original[0], original[2], original[3]}));

  const std::string report = Report();
  const std::string entry = "\"name\":\"" + Name(damagedAt_) + "\"";
  const size_t at = report.find(entry);
  ASSERT_NE(at, std::string::npos) << report;
  const std::string fields = "\"salvaged\":\"" + SalvagedName(damagedAt_) + "\",\"pages\":3,\"pagesTotal\":4";
  EXPECT_NE(report.substr(at, report.find('}', at) - at).find(fields), std::string::npos) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '}'), std::count(report.begin(), report.end(), '{'));
  EXPECT_EQ(report.find("\"salvaged\"", report.find("\"salvaged\"", at) + 1), std::string::npos);
}

// The DFXML of the same run validates under the published schema, and each
// PDF's object tells its state; the damaged one says what is wrong in DFXML's
// own error element and names its salvaged copy.
TEST_F(SalvageCli, DfxmlValidatesAndTellsEachState) {
  std::filesystem::remove(dir / "run.dfxml");
  const CliResult result = Rescue("--dfxml run.dfxml");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<uint8_t> bytes = dir.ReadFile("run.dfxml");
  const std::string xml(bytes.begin(), bytes.end());
  const auto objectOf = [&](size_t offset) {
    const size_t at = xml.find("<filename>" + Name(offset) + "</filename>");
    return at == std::string::npos ? std::string() : xml.substr(at, xml.find("</fileobject>", at) - at);
  };
  EXPECT_NE(objectOf(intactAt_).find("<quenrift:state>intact</quenrift:state>"), std::string::npos) << xml;
  EXPECT_EQ(objectOf(intactAt_).find("<error>"), std::string::npos) << xml;
  EXPECT_NE(objectOf(piecesAt_).find("<quenrift:state>rebuilt</quenrift:state>"), std::string::npos) << xml;
  const std::string damaged = objectOf(damagedAt_);
  EXPECT_NE(damaged.find("<error>damaged: "), std::string::npos) << xml;
  EXPECT_NE(damaged.find("<quenrift:state>damaged</quenrift:state>"), std::string::npos) << xml;
  EXPECT_NE(damaged.find("<quenrift:salvaged pages=\"3\" pages_total=\"4\">"), std::string::npos) << xml;
  if (DfxmlSchemaPath().empty()) GTEST_SKIP() << kNoDfxmlSchema;
  EXPECT_EQ(DfxmlSchemaErrors(dir, "run.dfxml"), "");
}

// --no-salvage leaves every PDF as the check and the rebuild left it.
TEST_F(SalvageCli, NoSalvageWritesNoCopy) {
  const CliResult result = Rescue("--no-salvage");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Rescued file 3\nIntact: 1, Rebuilt: 1, Damaged: 1\n");
  EXPECT_FALSE(dir.Exists("out/" + SalvagedName(damagedAt_)));
  EXPECT_EQ(Report().find("salvaged"), std::string::npos);
  EXPECT_EQ(RunCli(dir, "rescue image.img --out out --no-check --no-salvage").status, 2);
}

// A salvaged copy is an earlier result too: a second run into its folder
// does not start without --overwrite, and with it writes a new copy.
TEST_F(SalvageCli, EarlierSalvagedCopyStopsASecondRunUnlessOverwritten) {
  ASSERT_EQ(Rescue().status, 0);
  for (const size_t at : {intactAt_, piecesAt_, damagedAt_}) std::filesystem::remove(dir / ("out/" + Name(at)));
  const std::vector<uint8_t> firstCopy = dir.ReadFile("out/" + SalvagedName(damagedAt_));

  const CliResult refused = RunCli(dir, "rescue image.img --out out --quiet");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("already holds 1 file named like rescued PDFs"), std::string::npos) << refused.err;

  const CliResult replaced = RunCli(dir, "rescue image.img --out out --quiet --overwrite");
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(dir.ReadFile("out/" + SalvagedName(damagedAt_)), firstCopy);
}

// Two long documents on a raw medium whose last thirds were overwritten by
// stale bytes, one with its page dictionaries in object streams, around a
// whole PDF: no end is found after either start, yet each comes back damaged,
// as far as it reads, with a salvaged copy of every page whose objects remain
// (counted from the original), and the report says how many of how many.
// Without salvaged copies such a start gives no file.
TEST(SalvageCliEndLost, LongDocumentsWithoutTheirLastThirdGiveTheirRemainingPages) {
  ScratchDir dir;
  struct Lost {
    std::vector<uint8_t> original;
    std::vector<int> kept;
    size_t at = 0;
  };
  Lost classic{MakeLongTextPdf(dir.path(), 300, false), {}, 0};
  Lost streams{MakeLongTextPdf(dir.path(), 300, true), {}, 0};
  RawImage medium;
  medium.AppendNoise(8, 1);
  for (Lost* lost : {&classic, &streams}) {
    const size_t cut = lost->original.size() - lost->original.size() / 3;
    lost->kept = PagesClearOf(lost->original, {{static_cast<int64_t>(cut), static_cast<int64_t>(lost->original.size())}});
    std::vector<uint8_t> damaged = Slice(lost->original, 0, cut);
    const std::vector<uint8_t> stale = SeededBytes(lost->original.size() - cut, 7);
    damaged.insert(damaged.end(), stale.begin(), stale.end());
    lost->at = medium.Append(damaged);
    medium.AppendNoise(40, 2);
    if (lost == &classic) medium.Append(MakeRealPdf(dir.path(), 4, 2, 3000));
    medium.AppendNoise(6, 3);
  }
  dir.WriteFile("image.img", medium.Finish(8));
  std::filesystem::create_directory(dir / "out");
  std::filesystem::create_directory(dir / "plain");

  const CliResult result = RunCli(dir, "rescue image.img --out out --quiet --report report.json");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Rescued file 3\nIntact: 1, Rebuilt: 0, Damaged: 2, Salvaged: 2\n");
  const std::vector<uint8_t> reportBytes = dir.ReadFile("report.json");
  const std::string report(reportBytes.begin(), reportBytes.end());
  for (const Lost* lost : {&classic, &streams}) {
    const bool tree = lost == &classic;  // the object-stream form loses its catalogue with its end
    SCOPED_TRACE(tree ? "classic" : "object streams");
    EXPECT_GT(lost->kept.size(), 100u);
    EXPECT_LT(lost->kept.size(), 300u);
    const std::string copy = "out/" + SalvagedPdfPath(PdfFileName(static_cast<int64_t>(lost->at)));
    ASSERT_TRUE(dir.Exists(copy));
    EXPECT_TRUE(PassesQpdfCheck(dir, copy));
    EXPECT_TRUE(RendersCleanly(dir, copy));
    dir.WriteFile("original.pdf", lost->original);
    const std::vector<std::string> original = PageTexts(dir, "original.pdf");
    std::vector<std::string> wanted;
    for (const int page : lost->kept) wanted.push_back(original[static_cast<size_t>(page)]);
    EXPECT_EQ(PageTexts(dir, copy), wanted);
    const std::string fields = "\"pages\":" + std::to_string(lost->kept.size()) + (tree ? ",\"pagesTotal\":300" : "}");
    EXPECT_NE(report.find(fields), std::string::npos) << report;
  }

  const CliResult plain = RunCli(dir, "rescue image.img --out plain --quiet --no-salvage");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "Rescued file 1\nIntact: 1, Rebuilt: 0, Damaged: 0\n");
}

}  // namespace
}  // namespace quenrift
