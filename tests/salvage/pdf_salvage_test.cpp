#include "salvage/pdf_salvage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helpers/page_presence.h"
#include "helpers/pdf_inspection.h"
#include "helpers/pdf_maker.h"
#include "helpers/pdf_shapes.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"

namespace quenrift {
namespace {

constexpr int kPages = 4;

// A stretch of a document overwritten by stale bytes, as a carve holds it
// when part of the deleted file was overwritten.
using Damage = LostBytes;

std::vector<uint8_t> Damaged(std::vector<uint8_t> pdf, Damage damage) {
  const std::vector<uint8_t> noise = SeededBytes(static_cast<size_t>(damage.end - damage.first), 99);
  std::copy(noise.begin(), noise.end(), pdf.begin() + damage.first);
  return pdf;
}

int64_t Find(const std::vector<uint8_t>& bytes, const std::string& word, int64_t from) {
  const auto at = std::search(bytes.begin() + from, bytes.end(), word.begin(), word.end());
  return at == bytes.end() ? -1 : at - bytes.begin();
}

int64_t FindLast(const std::vector<uint8_t>& bytes, const std::string& word) {
  const auto at = std::find_end(bytes.begin(), bytes.end(), word.begin(), word.end());
  return at - bytes.begin();
}

// Bytes inside the data of the second page's content stream.
Damage InSecondPageContent(const ScratchDir& dir, const std::string& file, const std::vector<uint8_t>& pdf) {
  const int64_t object = ObjectOffset(dir, file, PageContentObjects(dir, file).at(1));
  const int64_t data = Find(pdf, "stream", object) + 8;
  return {data + 4, data + 20};
}

// The start of the page tree's root object, or of the object stream that holds it.
Damage AtPageTreeRoot(const ScratchDir& dir, const std::string& file, const std::vector<uint8_t>& /*pdf*/) {
  const int64_t object = ObjectOffset(dir, file, PageTreeRoot(dir, file));
  return {object, object + 12};
}

// The last cross-reference section: a table up to its trailer, or a whole
// stream with the trailer it holds; "startxref" and "%%EOF" stay.
Damage OverLastCrossReference(const ScratchDir& /*dir*/, const std::string& /*file*/,
                              const std::vector<uint8_t>& pdf) {
  const int64_t startxref = FindLast(pdf, "startxref");
  const std::string digits(pdf.begin() + startxref + 10, pdf.begin() + startxref + 20);
  const int64_t section = std::stoll(digits);
  const int64_t trailer = Find(pdf, "trailer", section);
  return {section, trailer >= 0 && trailer < startxref ? trailer : startxref - 1};
}

struct DamageCase {
  std::string place;
  std::function<Damage(const ScratchDir&, const std::string&, const std::vector<uint8_t>&)> damage;
  std::vector<int> keptWithTree;       // pages kept when the page dictionaries lie outside object streams
  std::vector<int> keptInObjectStreams;  // and when they lie in one
  bool treeStays = true;               // the page order and count are still known
};

bool PagesInObjectStreams(const std::string& shape) { return shape.find("object streams") != std::string::npos ||
                                                              shape.find("2.0") != std::string::npos; }

// Real documents of several makers, each cut in one place: the salvaged copy
// passes qpdf's check, renders cleanly and holds exactly the pages whose
// objects all remain, with the original's text; the page order and count
// stay whenever the page tree does.
TEST(PdfSalvage, KeepsExactlyThePagesWhoseObjectsRemainForEveryMakerAndCut) {
  ScratchDir dir;
  const std::vector<DamageCase> cases = {
      {"a page's content", InSecondPageContent, {0, 2, 3}, {0, 2, 3}, true},
      // With the root, object streams lose every page dictionary they hold.
      {"the page tree", AtPageTreeRoot, {0, 1, 2, 3}, {}, false},
      {"the cross-reference data", OverLastCrossReference, {0, 1, 2, 3}, {0, 1, 2, 3}, false},
  };
  for (const ShapedPdf& pdf : MakeShapedPdfs(dir, 5, kPages, 6000)) {
    if (pdf.shape == "qpdf qdf") continue;  // unfiltered streams: a cut inside one cannot be told
    dir.WriteFile("original.pdf", pdf.bytes);
    const std::vector<std::string> originalPages = PageTexts(dir, "original.pdf");
    ASSERT_EQ(originalPages.size(), static_cast<size_t>(kPages)) << pdf.shape;
    for (const DamageCase& cut : cases) {
      SCOPED_TRACE(pdf.shape + ", cut in " + cut.place);
      const std::vector<uint8_t> damaged = Damaged(pdf.bytes, cut.damage(dir, "original.pdf", pdf.bytes));
      const std::optional<SalvagedDocument> salvaged = SalvagePdf(damaged);
      const std::vector<int>& kept = PagesInObjectStreams(pdf.shape) ? cut.keptInObjectStreams : cut.keptWithTree;
      if (kept.empty()) {
        EXPECT_FALSE(salvaged.has_value());
        continue;
      }
      ASSERT_TRUE(salvaged.has_value());
      EXPECT_EQ(salvaged->pages, static_cast<int64_t>(kept.size()));
      if (cut.treeStays) {
        EXPECT_EQ(salvaged->pagesTotal, std::optional<int64_t>(kPages));
      }
      dir.WriteFile("salvaged.pdf", salvaged->bytes);
      EXPECT_TRUE(PassesQpdfCheck(dir, "salvaged.pdf"));
      EXPECT_TRUE(RendersCleanly(dir, "salvaged.pdf"));
      std::vector<std::string> wanted;
      for (const int page : kept) wanted.push_back(originalPages[static_cast<size_t>(page)]);
      std::vector<std::string> got = PageTexts(dir, "salvaged.pdf");
      if (!cut.treeStays) {
        std::sort(got.begin(), got.end());
        std::sort(wanted.begin(), wanted.end());
      }
      EXPECT_EQ(got, wanted);
    }
  }
}

// A long document whose last third is overwritten keeps no trailer, no
// cross-reference data and (in the object-stream form) no catalogue; its
// pages are salvaged from the objects its bytes still hold. The salvaged copy
// passes qpdf's check, renders, and holds exactly the pages whose objects all
// remain, counted from the original, in their order; a page whose dictionary
// lay in a lost object stream is not among them.
TEST(PdfSalvage, DocumentWhoseEndIsLostKeepsThePagesWhoseObjectsRemain) {
  ScratchDir dir;
  dir.WriteFile("classic.pdf", MakeLongTextPdf(dir.path(), 300, false));
  dir.WriteFile("streams.pdf", MakeLongTextPdf(dir.path(), 300, true));

  struct Case {
    std::string file;
    bool streamLost;  // the object stream of the 150th page's dictionary is overwritten too
  };
  for (const Case& cut : {Case{"classic.pdf", false}, Case{"streams.pdf", false}, Case{"streams.pdf", true}}) {
    SCOPED_TRACE(cut.file + (cut.streamLost ? ", an object stream of pages lost" : ""));
    const std::vector<uint8_t> pdf = dir.ReadFile(cut.file);
    const int64_t size = static_cast<int64_t>(pdf.size());
    std::vector<Damage> damage = {{size - size / 3, size}};
    if (cut.streamLost) {
      const int64_t stream = ObjectStreamOfPage(pdf, 149);
      damage.push_back({stream + 40, stream + 200});
    }
    std::vector<uint8_t> damaged = pdf;
    for (const Damage& lost : damage) damaged = Damaged(damaged, lost);
    const std::vector<int> kept = PagesClearOf(pdf, damage);
    // Most pages remain; not all do.
    EXPECT_GT(kept.size(), 100u);
    EXPECT_LT(kept.size(), 300u);

    const std::optional<SalvagedDocument> salvaged = SalvagePdf(damaged);
    ASSERT_TRUE(salvaged.has_value());
    EXPECT_EQ(salvaged->pages, static_cast<int64_t>(kept.size()));
    dir.WriteFile("salvaged.pdf", salvaged->bytes);
    EXPECT_TRUE(PassesQpdfCheck(dir, "salvaged.pdf"));
    EXPECT_TRUE(RendersCleanly(dir, "salvaged.pdf"));
    const std::vector<std::string> originalPages = PageTexts(dir, cut.file);
    std::vector<std::string> wanted;
    for (const int page : kept) wanted.push_back(originalPages[static_cast<size_t>(page)]);
    EXPECT_EQ(PageTexts(dir, "salvaged.pdf"), wanted);
    if (cut.streamLost) {
      EXPECT_EQ(std::count(kept.begin(), kept.end(), 149), 0);
    }
  }
}

// Zeros that stand for unreadable sectors pass for data in an unfiltered
// stream; told where they lie, the salvage leaves out the page they fall in.
TEST(PdfSalvage, LeavesOutThePageWhoseContentHoldsZerosForUnreadableSectors) {
  ScratchDir dir;
  for (const ShapedPdf& pdf : MakeShapedPdfs(dir, 5, kPages, 6000)) {
    if (pdf.shape != "qpdf qdf") continue;
    dir.WriteFile("original.pdf", pdf.bytes);
    const std::vector<std::string> originalPages = PageTexts(dir, "original.pdf");
    const Damage cut = InSecondPageContent(dir, "original.pdf", pdf.bytes);
    std::vector<uint8_t> zeroed = pdf.bytes;
    std::fill(zeroed.begin() + cut.first, zeroed.begin() + cut.end, uint8_t{0});

    const std::optional<SalvagedDocument> unaware = SalvagePdf(zeroed);
    const std::optional<SalvagedDocument> told = SalvagePdf(zeroed, {}, {{cut.first, cut.end - 1}});

    ASSERT_TRUE(unaware.has_value() && told.has_value());
    EXPECT_EQ(unaware->pages, kPages) << "the zeros pass for data";
    EXPECT_EQ(told->pages, kPages - 1);
    dir.WriteFile("salvaged.pdf", told->bytes);
    EXPECT_EQ(PageTexts(dir, "salvaged.pdf"),
              (std::vector<std::string>{originalPages[0], originalPages[2], originalPages[3]}));
  }
}

// The document information goes with the pages when it checks out.
TEST(PdfSalvage, KeepsTheDocumentInformation) {
  ScratchDir dir;
  const std::vector<uint8_t> pdf = MakeShapedPdfs(dir, 6, kPages, 3000).front().bytes;
  dir.WriteFile("original.pdf", pdf);
  const std::optional<SalvagedDocument> salvaged =
      SalvagePdf(Damaged(pdf, InSecondPageContent(dir, "original.pdf", pdf)));
  ASSERT_TRUE(salvaged.has_value());
  dir.WriteFile("salvaged.pdf", salvaged->bytes);
  dir.RunOrFail("pdfinfo salvaged.pdf | grep -q 'Producer: *GPL Ghostscript'");
}

// Input qpdf cannot make a document of, or that holds no page, gives no copy
// and throws nothing.
TEST(PdfSalvage, GivesNothingForWhatHoldsNoPage) {
  const std::string header = "%PDF-1.4\n";
  const std::string pageless = header + "1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  std::vector<uint8_t> noisy(header.begin(), header.end());
  const std::vector<uint8_t> noise = SeededBytes(20000, 3);
  noisy.insert(noisy.end(), noise.begin(), noise.end());
  for (const std::vector<uint8_t>& input :
       {std::vector<uint8_t>{}, std::vector<uint8_t>(header.begin(), header.end()), noisy,
        std::vector<uint8_t>(pageless.begin(), pageless.end())}) {
    EXPECT_FALSE(SalvagePdf(input).has_value()) << input.size() << " bytes";
  }
}

// The work is bounded: a document with more pages, or more stream data to
// decode, than the limits allow gives no copy rather than a long search.
TEST(PdfSalvage, WorkBeyondItsLimitsGivesNoCopy) {
  ScratchDir dir;
  const std::vector<uint8_t> pdf = MakeShapedPdfs(dir, 7, kPages, 6000).front().bytes;
  dir.WriteFile("original.pdf", pdf);
  const std::vector<uint8_t> damaged = Damaged(pdf, InSecondPageContent(dir, "original.pdf", pdf));
  EXPECT_TRUE(SalvagePdf(damaged).has_value());
  EXPECT_FALSE(SalvagePdf(damaged, {.pages = kPages - 1}).has_value());
  EXPECT_FALSE(SalvagePdf(damaged, {.decodedBytes = 4000}).has_value());
  EXPECT_FALSE(SalvagePdf(damaged, {.objectVisits = 3}).has_value());
}

}  // namespace
}  // namespace quenrift
