#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "carvers/pdf.h"
#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/pdf_shapes.h"
#include "helpers/raw_image.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

constexpr size_t kSector = 512;

// What a rescue run left for one PDF: the file and its entry in the report.
struct Rescued {
  std::vector<uint8_t> bytes;
  std::string entry;  // the report's object for the file
  std::string out;    // what the command printed
};

size_t RoundDown(size_t value, size_t unit) { return value / unit * unit; }

class PdfRebuild : public ::testing::Test {
 protected:
  // Rescues the image into out/ and returns the PDF whose header is at
  // headerOffset.
  Rescued RescueAt(const std::vector<uint8_t>& image, size_t headerOffset, const std::string& options = "") {
    const std::string out = Rescue(image, options);
    Rescued rescued = RescuedAt(headerOffset);
    rescued.out = out;
    return rescued;
  }

  // Rescues the image into out/ and returns what the command printed.
  std::string Rescue(const std::vector<uint8_t>& image, const std::string& options = "") {
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directory(dir / "out");
    std::filesystem::remove(dir / "report.json");
    dir.WriteFile("image.img", image);
    const CliResult result = RunCli(dir, "rescue image.img --out out --quiet --report report.json " + options);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }

  // The PDF of the last rescue whose header is at headerOffset.
  Rescued RescuedAt(size_t headerOffset) {
    Rescued rescued;
    const std::string name = PdfFileName(static_cast<int64_t>(headerOffset));
    if (dir.Exists("out/" + name)) rescued.bytes = dir.ReadFile("out/" + name);
    const std::vector<uint8_t> report = dir.ReadFile("report.json");
    const std::string text(report.begin(), report.end());
    const size_t at = text.find("\"name\":\"" + name + "\"");
    if (at != std::string::npos) rescued.entry = text.substr(at, text.find('}', at) - at);
    return rescued;
  }

  ScratchDir dir;
  ScratchDir tools;
};

bool Has(const Rescued& rescued, const std::string& part) { return rescued.entry.find(part) != std::string::npos; }

// The three thirds of a document, cut on sector boundaries.
struct Thirds {
  std::vector<uint8_t> first, second, third;
};
Thirds CutInThirds(const std::vector<uint8_t>& pdf, size_t unit = kSector) {
  const size_t a = RoundDown(pdf.size() / 3, unit);
  const size_t b = RoundDown(pdf.size() * 2 / 3, unit);
  return {Slice(pdf, 0, a), Slice(pdf, a, b), Slice(pdf, b, pdf.size())};
}

// Pieces apart, in order and out of order, with stale random bytes and
// files no carver follows (text, GIF) between them: every maker and shape
// comes back byte for byte, reported rebuilt, from exactly its own sectors.
// QDF keeps its streams unfiltered, so no check can tell where in them a cut
// lies: such a file is rebuilt byte for byte or reported damaged, never
// rebuilt with foreign bytes.
TEST_F(PdfRebuild, PiecesApartInAndOutOfOrderComeBackIdenticalForEveryShape) {
  tools.RunOrFail("convert -size 90x60 xc:gray +noise Random picture.gif");
  const std::vector<uint8_t> gif = tools.ReadFile("picture.gif");
  const std::vector<uint8_t> text(3000, 't');
  for (const ShapedPdf& pdf : MakeShapedPdfs(tools, 1, 3, 20000)) {
    const Thirds thirds = CutInThirds(pdf.bytes);
    const bool unfiltered = pdf.shape == "qpdf qdf";
    for (const bool inOrder : {true, false}) {
      SCOPED_TRACE(pdf.shape + (inOrder ? ", in order" : ", out of order"));
      RawImage image;
      image.AppendNoise(2, 1);
      const size_t header = image.Append(thirds.first);
      image.AppendNoise(5, 2);
      const size_t second = image.Append(inOrder ? thirds.second : thirds.third);
      image.Append(gif);
      image.AppendNoise(1, 3);
      const size_t third = image.Append(inOrder ? thirds.third : thirds.second);
      image.Append(text);
      // Salvaged copies of what stays damaged have their own tests.
      const Rescued rescued = RescueAt(image.Finish(8), header, "--no-salvage");
      if (unfiltered && Has(rescued, "\"state\":\"damaged\"")) {
        EXPECT_EQ(rescued.out, "Rescued file 1\nIntact: 0, Rebuilt: 0, Damaged: 1\n");
        continue;
      }
      EXPECT_EQ(rescued.bytes, pdf.bytes);
      EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
      const size_t secondStart = (inOrder ? second : third) / kSector;
      const size_t thirdStart = (inOrder ? third : second) / kSector;
      const std::string runs = "\"runs\":[[" + std::to_string(header / kSector) + "," +
                               std::to_string((header + thirds.first.size()) / kSector - 1) + "],[" +
                               std::to_string(secondStart) + "," +
                               std::to_string(secondStart + thirds.second.size() / kSector - 1) + "],[" +
                               std::to_string(thirdStart) + ",";
      EXPECT_TRUE(Has(rescued, runs)) << rescued.entry << "\nwanted " << runs;
      EXPECT_EQ(rescued.out, "Rescued file 1\nIntact: 0, Rebuilt: 1, Damaged: 0\n");
    }
  }
}

// Clusters of 4 KiB: pieces start on cluster boundaries, and the rebuild
// moves cluster by cluster.
TEST_F(PdfRebuild, PiecesOnFourKilobyteClustersComeBackIdentical) {
  const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), 2, 3, 30000);
  const Thirds thirds = CutInThirds(pdf, 4096);
  RawImage image(4096);
  image.AppendNoise(1, 4);
  const size_t header = image.Append(thirds.first);
  image.AppendNoise(2, 5);
  image.Append(thirds.third);
  image.AppendNoise(1, 6);
  image.Append(thirds.second);
  const Rescued rescued = RescueAt(image.Finish(4), header, "--reason formatted --fs OTHER --cluster 4K");
  EXPECT_EQ(rescued.bytes, pdf);
  EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
}

// The offset of the data of the object whose dictionary holds marker, and
// where that data ends.
std::pair<size_t, size_t> StreamDataOf(const std::vector<uint8_t>& pdf, const std::string& marker) {
  const std::string text(pdf.begin(), pdf.end());
  const size_t at = text.find(marker);
  const size_t keyword = text.find("stream", at);
  size_t data = keyword + 6;
  if (text[data] == '\r') ++data;
  if (text[data] == '\n') ++data;
  return {data, text.find("endstream", data)};
}

// A cross-reference stream whose data is cut by a piece boundary does not
// inflate where it lies; its head and tail are joined at every cluster cut
// until it does.
TEST_F(PdfRebuild, CrossReferenceStreamCutByAPieceBoundaryIsJoined) {
  const std::vector<uint8_t> classic = MakeRealPdf(tools.path(), 3, 150, 300);
  tools.WriteFile("many.pdf", classic);
  tools.RunOrFail("qpdf --object-streams=generate many.pdf streams.pdf");
  const std::vector<uint8_t> pdf = tools.ReadFile("streams.pdf");
  const auto [data, end] = StreamDataOf(pdf, "/Type /XRef");
  const size_t cut = RoundDown(data, kSector) + kSector;
  ASSERT_LT(cut, end) << "the cross-reference stream must cross a sector boundary";
  RawImage image;
  const size_t header = image.Append(Slice(pdf, 0, cut));
  image.AppendNoise(3, 7);
  image.Append(Slice(pdf, cut, pdf.size()));
  const Rescued rescued = RescueAt(image.Finish(4), header);
  EXPECT_EQ(rescued.bytes, pdf);
  EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
}

// A piece with no object header at all, from the middle of an image's Flate
// stream, lying apart from both its neighbours, before or after the last piece.
TEST_F(PdfRebuild, PieceWithNoObjectHeaderInsideAFlateStreamIsFound) {
  const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), 4, 1, 60000);
  const auto [data, end] = StreamDataOf(pdf, "/Subtype/Image");
  const size_t a = RoundDown(data, kSector) + 10 * kSector;
  const size_t b = a + 30 * kSector;
  ASSERT_LT(b, end);
  for (const bool middleFirst : {true, false}) {
    SCOPED_TRACE(middleFirst ? "middle piece before the last" : "middle piece after the last");
    RawImage image;
    const size_t header = image.Append(Slice(pdf, 0, a));
    image.AppendNoise(3, 8);
    image.Append(Slice(pdf, middleFirst ? a : b, middleFirst ? b : pdf.size()));
    image.AppendNoise(2, 9);
    image.Append(Slice(pdf, middleFirst ? b : a, middleFirst ? pdf.size() : b));
    const Rescued rescued = RescueAt(image.Finish(4), header);
    EXPECT_EQ(rescued.bytes, pdf);
    EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
  }
}

// Documents of one maker share the offsets of their first objects, so each
// trailer fits every header for a while. Two lie with their last half before
// their first, between the halves of a third; each comes back from its own
// trailer (the first rebuilds claim clusters that settle the others).
TEST_F(PdfRebuild, DocumentsOfOneMakerWithTheirEndsFirstEachComeBack) {
  for (const std::string shape : {"qpdf linearized", "qpdf object streams"}) {
    SCOPED_TRACE(shape);
    std::vector<std::vector<uint8_t>> pdfs;
    std::vector<size_t> halves;
    for (uint32_t seed = 20; seed < 23; ++seed) {
      ScratchDir folder;
      for (const ShapedPdf& pdf : MakeShapedPdfs(folder, seed, 1 + static_cast<int>(seed % 2), 6000)) {
        if (pdf.shape != shape) continue;
        pdfs.push_back(pdf.bytes);
        halves.push_back(RoundDown(pdf.bytes.size() / 2, kSector));
      }
    }
    ASSERT_EQ(pdfs.size(), 3u);
    RawImage image;
    std::vector<size_t> headers(3);
    headers[0] = image.Append(Slice(pdfs[0], 0, halves[0]));
    image.AppendNoise(2, 30);
    for (size_t i = 1; i < 3; ++i) {
      image.Append(Slice(pdfs[i], halves[i], pdfs[i].size()));
      image.AppendNoise(1, 31);
      headers[i] = image.Append(Slice(pdfs[i], 0, halves[i]));
      image.AppendNoise(3, 32);
    }
    image.Append(Slice(pdfs[0], halves[0], pdfs[0].size()));
    Rescue(image.Finish(4));
    for (size_t i = 0; i < pdfs.size(); ++i) {
      const Rescued rescued = RescuedAt(headers[i]);
      EXPECT_EQ(rescued.bytes, pdfs[i]) << "document " << i;
      EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
    }
  }
}

// A cut inside the unfiltered XML metadata: no check reads those bytes, but
// the stream is text, so stale random bytes beside the pieces cannot pass for
// it; and it is XML, so text beside them (a text file's words, a run of one
// letter) cannot either where it breaks the tags.
TEST_F(PdfRebuild, CutInsideTextMetadataIsPlacedByTheText) {
  const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), 9, 2, 20000);
  const auto [data, end] = StreamDataOf(pdf, "/Subtype/XML");
  const size_t cut = RoundDown(data, kSector) + kSector;
  ASSERT_LT(cut + kSector, end) << "the metadata must cross two sector boundaries";
  std::string words;
  while (words.size() < 3 * kSector) words += "disk sector page note draft ";
  const std::vector<std::vector<uint8_t>> fillers = {
      {}, std::vector<uint8_t>(3 * kSector, 'x'), std::vector<uint8_t>(words.begin(), words.begin() + 3 * kSector)};
  for (const std::vector<uint8_t>& filler : fillers) {
    SCOPED_TRACE(filler.empty() ? "random bytes beside the pieces" : "text beside the pieces");
    RawImage image;
    const size_t header = image.Append(Slice(pdf, 0, cut));
    filler.empty() ? image.AppendNoise(3, 33) : image.Append(filler);
    image.AppendNoise(2, 34);
    filler.empty() ? image.AppendNoise(3, 35) : image.Append(filler);
    image.Append(Slice(pdf, cut, pdf.size()));
    const Rescued rescued = RescueAt(image.Finish(4), header);
    EXPECT_EQ(rescued.bytes, pdf);
    EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
  }
}

// A sector of stale bytes in place of one of the metadata's: the carve reads
// on through it with every object where the cross-reference data says, but
// metadata is text, so the carve is damaged there; the sector is nowhere, so
// it stays so, as carved, and the report says why.
TEST_F(PdfRebuild, StaleSectorInsideTheMetadataIsDamage) {
  const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), 9, 2, 20000);
  const auto [data, end] = StreamDataOf(pdf, "/Subtype/XML");
  const size_t cut = RoundDown(data, kSector) + kSector;
  ASSERT_LT(cut + kSector, end) << "the metadata must cross two sector boundaries";
  RawImage image;
  const size_t header = image.Append(Slice(pdf, 0, cut));
  image.AppendNoise(1, 38);
  image.Append(Slice(pdf, cut + kSector, pdf.size()));
  const std::vector<uint8_t> bytes = image.Finish(4);
  const Rescued rescued = RescueAt(bytes, header);
  EXPECT_EQ(rescued.bytes, Slice(bytes, header, header + pdf.size()));
  EXPECT_TRUE(Has(rescued, "\"state\":\"damaged\"")) << rescued.entry;
  EXPECT_TRUE(Has(rescued, "\"holes\":[[")) << rescued.entry;
  // The report says why: the metadata holds bytes that are not text.
  EXPECT_TRUE(Has(rescued, "\"damage\":\"metadata-text\",\"damagedObject\":")) << rescued.entry;
}

// Where an image's dictionary is cut by a piece boundary, the free cluster
// that completes it with "stream" is the next piece, and the search for the
// stream's pieces goes on from there.
TEST_F(PdfRebuild, StreamDictionaryCutByAPieceBoundaryIsCompleted) {
  const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), 10, 3, 20000);
  const std::string text(pdf.begin(), pdf.end());
  size_t cut = 0;
  size_t dataEnd = 0;
  for (size_t at = text.find("/Subtype/Image"); at != std::string::npos && cut == 0;
       at = text.find("/Subtype/Image", at + 1)) {
    const size_t object = text.rfind(" obj", at);
    const size_t keyword = text.find("stream", at);
    if (object / kSector != keyword / kSector) {
      cut = RoundDown(keyword, kSector);
      dataEnd = text.find("endstream", keyword + 6);
    }
  }
  ASSERT_NE(cut, 0u) << "no image dictionary crosses a sector boundary";
  const size_t second = cut + 8 * kSector;
  ASSERT_LT(second, dataEnd);
  RawImage image;
  const size_t header = image.Append(Slice(pdf, 0, cut));
  image.AppendNoise(3, 36);
  image.Append(Slice(pdf, second, pdf.size()));
  image.AppendNoise(2, 37);
  image.Append(Slice(pdf, cut, second));
  const Rescued rescued = RescueAt(image.Finish(4), header);
  EXPECT_EQ(rescued.bytes, pdf);
  EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
}

// Documents of one maker hold their first objects at the same offsets. One
// whose end is lost lies between the first sector of another and the rest of
// it: that other's end fits its header too, but its own unbroken body
// disagrees with it, so it stays damaged rather than being rebuilt from the
// other's body.
TEST_F(PdfRebuild, DocumentWithItsEndLostIsNotRebuiltFromAnotherOfTheMaker) {
  const std::vector<uint8_t> lost = MakeRealPdf(tools.path(), 11, 1, 12000);
  const std::string lostText(lost.begin(), lost.end());
  std::vector<uint8_t> split;
  for (uint32_t seed = 12; seed < 40 && split.empty(); ++seed) {
    const std::vector<uint8_t> candidate = MakeRealPdf(tools.path(), seed, 1, 12000);
    const std::string text(candidate.begin(), candidate.end());
    if (text.find("3 0 obj") == lostText.find("3 0 obj") && text.find("3 0 obj") / kSector == 1) split = candidate;
  }
  ASSERT_FALSE(split.empty()) << "no document of the maker has its second sector's objects where the other has";
  RawImage image;
  const size_t splitHeader = image.Append(Slice(split, 0, kSector));
  image.AppendNoise(2, 38);
  const size_t lostHeader = image.Append(Slice(lost, 0, RoundDown(lost.size() / 2, kSector)));
  image.AppendNoise(40, 39);
  image.Append(Slice(split, kSector, split.size()));
  Rescue(image.Finish(4));
  const Rescued rescued = RescuedAt(lostHeader);
  EXPECT_FALSE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
  EXPECT_FALSE(Has(rescued, "\"state\":\"intact\"")) << rescued.entry;
  const Rescued other = RescuedAt(splitHeader);
  if (Has(other, "\"state\":\"rebuilt\"")) {
    EXPECT_EQ(other.bytes, split);
  }
}

// Where the objects of a document's first sector stand: documents of one
// maker that agree here fit each other's headers alike.
std::vector<size_t> FirstSectorObjects(const std::vector<uint8_t>& pdf) {
  const std::string text(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(kSector));
  std::vector<size_t> offsets;
  for (size_t at = text.find(" obj"); at != std::string::npos; at = text.find(" obj", at + 1)) offsets.push_back(at);
  return offsets;
}

// The tails of three other documents of the maker, with their trailers but
// each with two sectors lost, lie between a document's first sector and its
// own tail: four ends fit its header alike, and its own is the farthest.
// Every one of them is tried.
TEST_F(PdfRebuild, OwnEndIsFoundAmongManyOfTheMaker) {
  const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), 11, 1, 12000);
  std::vector<std::vector<uint8_t>> others;
  for (uint32_t seed = 12; seed < 60 && others.size() < 3; ++seed) {
    const std::vector<uint8_t> other = MakeRealPdf(tools.path(), seed, 1, 12000);
    if (FirstSectorObjects(other) == FirstSectorObjects(pdf)) others.push_back(other);
  }
  ASSERT_EQ(others.size(), 3u) << "too few documents of the maker agree in their first sector";
  RawImage image;
  const size_t header = image.Append(Slice(pdf, 0, kSector));
  image.AppendNoise(3, 40);
  for (const std::vector<uint8_t>& other : others) {
    // Two sectors of each are lost: the others' ends cannot check out.
    const size_t lost = RoundDown(other.size() / 2, kSector);
    image.Append(Slice(other, kSector, lost));
    image.AppendNoise(1, 41);
    image.Append(Slice(other, lost + 2 * kSector, other.size()));
  }
  image.Append(Slice(pdf, kSector, pdf.size()));
  const Rescued rescued = RescueAt(image.Finish(4), header);
  EXPECT_EQ(rescued.bytes, pdf);
  EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
}

// Ghostscript dates the documents it makes meanwhile from SOURCE_DATE_EPOCH,
// so that documents of one maker made in different seconds agree.
class FixedDocumentDate {
 public:
  FixedDocumentDate() { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
  ~FixedDocumentDate() { unsetenv("SOURCE_DATE_EPOCH"); }
  FixedDocumentDate(const FixedDocumentDate&) = delete;
  FixedDocumentDate& operator=(const FixedDocumentDate&) = delete;
};

std::vector<uint8_t> WithObjectStreams(uint32_t seed, int imageBytes) {
  ScratchDir folder;
  for (ShapedPdf& pdf : MakeShapedPdfs(folder, seed, 2, imageBytes)) {
    if (pdf.shape == "qpdf object streams") return std::move(pdf.bytes);
  }
  return {};
}

// Two documents of one maker start with the same sector; the one whose first
// piece is that sector alone lies after the other, with a piece from inside
// its image stream apart. Its own end checks out, but while the other's
// header is free, which of the two headers its body follows cannot be told,
// so it is left for the next round; the other is rebuilt meanwhile, its
// header claimed, and the first comes back when tried again.
TEST_F(PdfRebuild, DocumentsStartingWithTheSameSectorComeBackInTurn) {
  std::vector<uint8_t> pdf, other;
  {
    const FixedDocumentDate date;
    pdf = WithObjectStreams(50, 8000);
    other = WithObjectStreams(51, 20000);
  }
  ASSERT_TRUE(std::equal(other.begin(), other.begin() + kSector, pdf.begin())) << "the documents must start alike";
  const auto [data, end] = StreamDataOf(pdf, "/Subtype /Image");
  const size_t a = RoundDown(data, kSector) + 3 * kSector;
  const size_t b = a + 6 * kSector;
  ASSERT_LT(b, end);
  const size_t cut = RoundDown(other.size() * 3 / 4, kSector);
  RawImage image;
  const size_t otherHeader = image.Append(Slice(other, 0, cut));
  image.AppendNoise(2, 50);
  const size_t header = image.Append(Slice(pdf, 0, kSector));
  image.AppendNoise(3, 51);
  image.Append(Slice(pdf, kSector, a));
  image.AppendNoise(3, 52);
  image.Append(Slice(pdf, b, pdf.size()));
  image.AppendNoise(2, 53);
  image.Append(Slice(pdf, a, b));
  image.AppendNoise(2, 54);
  image.Append(Slice(other, cut, other.size()));
  Rescue(image.Finish(4));
  for (const auto& [at, original] : {std::pair{header, pdf}, std::pair{otherHeader, other}}) {
    const Rescued rescued = RescuedAt(at);
    EXPECT_EQ(rescued.bytes, original) << rescued.entry;
    EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
  }
}

// A piece that is not on the medium: the PDF stays damaged, keeps the carve
// as written (the same bytes a check-only run writes), and its holes are told.
TEST_F(PdfRebuild, MissingPieceStaysDamagedWithItsHoles) {
  const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), 5, 3, 20000);
  const Thirds thirds = CutInThirds(pdf);
  RawImage image;
  const size_t header = image.Append(thirds.first);
  image.AppendNoise(4, 10);
  image.Append(thirds.third);
  const std::vector<uint8_t> bytes = image.Finish(4);
  const Rescued checkOnly = RescueAt(bytes, header, "--no-rebuild");
  const Rescued rebuilt = RescueAt(bytes, header);
  EXPECT_FALSE(checkOnly.bytes.empty());
  EXPECT_EQ(rebuilt.bytes, checkOnly.bytes);
  for (const Rescued& rescued : {checkOnly, rebuilt}) {
    EXPECT_TRUE(Has(rescued, "\"state\":\"damaged\"")) << rescued.entry;
    EXPECT_TRUE(Has(rescued, "\"holes\":[[")) << rescued.entry;
    EXPECT_EQ(rescued.out, "Rescued file 1\nIntact: 0, Rebuilt: 0, Damaged: 1\n");
  }
}

// --no-rebuild leaves the carve exactly as written even when a rebuild would
// succeed, and still reports the check; --no-check reports none.
TEST_F(PdfRebuild, NoRebuildKeepsTheCarveAndReportsTheCheck) {
  const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), 6, 2, 20000);
  const Thirds thirds = CutInThirds(pdf);
  RawImage image;
  const size_t header = image.Append(thirds.first);
  image.AppendNoise(3, 11);
  image.Append(thirds.second);
  image.Append(thirds.third);
  const std::vector<uint8_t> bytes = image.Finish(4);
  // The carve reads straight on through the stale bytes to the trailer.
  const std::string text(bytes.begin(), bytes.end());
  const std::vector<uint8_t> carve = Slice(bytes, header, text.rfind("%%EOF") + 6);
  const Rescued rescued = RescueAt(bytes, header, "--no-rebuild");
  EXPECT_EQ(rescued.bytes, carve);
  EXPECT_TRUE(Has(rescued, "\"state\":\"damaged\"")) << rescued.entry;
  EXPECT_EQ(RescueAt(bytes, header).bytes, pdf);

  // --no-check: the same carve, with no state and no count of states.
  const std::string printed = Rescue(bytes, "--no-check");
  const Rescued unchecked = RescuedAt(header);
  EXPECT_EQ(unchecked.bytes, carve);
  EXPECT_FALSE(unchecked.entry.empty());
  EXPECT_FALSE(Has(unchecked, "\"state\"")) << unchecked.entry;
  EXPECT_EQ(printed, "Rescued file 1\n");
}

// Two copies of one document that differ only in their dates, interleaved
// piece by piece: each is rebuilt from its own clusters or honestly damaged.
TEST_F(PdfRebuild, InterleavedNearIdenticalCopiesAreEachRebuiltFromTheirOwnClusters) {
  ScratchDir other;
  // Made a day apart: dates of the same length, so that the copies line up
  // piece for piece whatever the clock says.
  const std::vector<uint8_t> first = MakeRealPdf(tools.path(), 8, 3, 20000, 1600000000);
  const std::vector<uint8_t> second = MakeRealPdf(other.path(), 8, 3, 20000, 1600086400);
  ASSERT_EQ(first.size(), second.size());
  ASSERT_NE(first, second);
  const Thirds a = CutInThirds(first);
  const Thirds b = CutInThirds(second);
  RawImage image;
  const size_t firstHeader = image.Append(a.first);
  const size_t secondHeader = image.Append(b.first);
  image.Append(a.second);
  image.Append(b.second);
  image.Append(a.third);
  image.Append(b.third);
  const std::vector<uint8_t> bytes = image.Finish(4);
  for (const auto& [header, original] : {std::pair{firstHeader, first}, std::pair{secondHeader, second}}) {
    const Rescued rescued = RescueAt(bytes, header);
    ASSERT_FALSE(rescued.entry.empty());
    if (!Has(rescued, "\"state\":\"damaged\"")) {
      EXPECT_EQ(rescued.bytes, original) << rescued.entry;
    }
  }
}

// A near-identical copy lies whole beside the pieces of the other: the two
// start alike, but the whole one checks out as carved and is settled, so the
// pieces on the clusters it left free are the other's.
TEST_F(PdfRebuild, CopyBesideAnIntactTwinIsRebuiltFromTheClustersLeft) {
  ScratchDir other;
  // Made a day apart, so that they differ in their dates and identifiers.
  const std::vector<uint8_t> whole = MakeRealPdf(tools.path(), 8, 3, 20000, 1600000000);
  const std::vector<uint8_t> pieces = MakeRealPdf(other.path(), 8, 3, 20000, 1600086400);
  ASSERT_NE(whole, pieces);
  const Thirds thirds = CutInThirds(pieces);
  ASSERT_TRUE(std::equal(thirds.first.begin(), thirds.first.end(), whole.begin()))
      << "the copies must start alike";
  RawImage image;
  const size_t wholeHeader = image.Append(whole);
  image.AppendNoise(3, 41);
  const size_t header = image.Append(thirds.first);
  image.AppendNoise(4, 42);
  image.Append(thirds.third);
  image.AppendNoise(2, 43);
  image.Append(thirds.second);
  const Rescued rescued = RescueAt(image.Finish(4), header);
  EXPECT_EQ(rescued.bytes, pieces);
  EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
  const Rescued twin = RescuedAt(wholeHeader);
  EXPECT_EQ(twin.bytes, whole);
  EXPECT_TRUE(Has(twin, "\"state\":\"intact\"")) << twin.entry;
}


// A scanned page as img2pdf makes it from a photo: the photo's JPEG as it is.
std::vector<uint8_t> JpegPage(const ScratchDir& tools, const std::string& photo) {
  tools.RunOrFail("img2pdf " + photo + ".jpg -o " + photo + ".pdf");
  return tools.ReadFile(photo + ".pdf");
}

// The same page with its image as raw samples, which nothing checks.
std::vector<uint8_t> RawSamplePage(const ScratchDir& tools, const std::string& photo) {
  tools.RunOrFail("convert " + photo + ".jpg " + photo + ".png && img2pdf " + photo + ".png -o " + photo +
                  "-flate.pdf && qpdf --stream-data=uncompress " + photo + "-flate.pdf " + photo + ".pdf");
  return tools.ReadFile(photo + ".pdf");
}

// A scanned page whose JPEG carries a comment of padding bytes: they move
// everything after the image along.
std::vector<uint8_t> PaddedPage(const ScratchDir& tools, size_t padding) {
  tools.RunOrFail("convert scan.jpg -set comment '" + std::string(padding + 1, 'p') + "' padded.jpg");
  return JpegPage(tools, "padded");
}

// A linearized page's last table (img2pdf writes them so), cut by a piece
// boundary among its entries or in its trailer dictionary, with its pieces
// in and out of the medium's order: the table's head and tail are joined and
// the page comes back byte for byte.
TEST_F(PdfRebuild, LinearizedPagesLastTableCutByAPieceBoundaryIsJoined) {
  tools.RunOrFail("convert -seed 31 -size 240x180 plasma:fractal -quality 85 scan.jpg");
  struct Case {
    std::string name;
    std::string marker;  // the piece boundary falls this far after the last one
    size_t after;
    bool inOrder;
  };
  const std::vector<Case> cases = {
      {"among the entries, in order", "\nxref\n", 30, true},
      {"among the entries, out of order", "\nxref\n", 50, false},
      {"in the trailer dictionary, in order", "\ntrailer", 20, true},
      {"in the trailer dictionary, out of order", "\ntrailer", 28, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A longer comment may lengthen a number after the image too: the
    // boundary is taken up to a few bytes before where it is wanted.
    std::vector<uint8_t> pdf;
    size_t padding = 0;
    size_t cut = 0;
    for (int tries = 0; tries < 3 && cut == 0; ++tries) {
      pdf = PaddedPage(tools, padding);
      const std::string text(pdf.begin(), pdf.end());
      ASSERT_NE(text.find("/Linearized"), std::string::npos);
      const size_t wanted = text.rfind(c.marker) + c.after;
      ASSERT_LT(text.rfind("\nxref\n") + 20, wanted);
      ASSERT_LT(wanted, text.rfind("startxref"));
      if (wanted % kSector <= 8) cut = RoundDown(wanted, kSector);
      padding += kSector - wanted % kSector;
    }
    ASSERT_NE(cut, 0u);
    RawImage image;
    image.AppendNoise(2, 80);
    size_t header = 0;
    if (c.inOrder) {
      header = image.Append(Slice(pdf, 0, cut));
      image.AppendNoise(3, 81);
      image.Append(Slice(pdf, cut, pdf.size()));
    } else {
      image.Append(Slice(pdf, cut, pdf.size()));
      image.AppendNoise(3, 81);
      header = image.Append(Slice(pdf, 0, cut));
    }
    const Rescued rescued = RescueAt(image.Finish(4), header, "--no-salvage");
    EXPECT_EQ(rescued.bytes, pdf);
    EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
  }
}

// Two scanned pages whose photos differ in one corner, and where the middle
// piece of each is cut from its image: from the first sector where the two
// images differ, six sectors long.
struct PagePair {
  std::vector<uint8_t> pdf, other;
  size_t a = 0, b = 0;
};

// Where the pieces of two pages lie on the medium, and each page's header.
struct Dealt {
  std::vector<uint8_t> image;
  size_t header = 0;
  size_t otherHeader = 0;
};

Dealt OtherMiddleInTheHole(const PagePair& p, const std::vector<uint8_t>&) {
  RawImage image;
  image.AppendNoise(2, 60);
  Dealt dealt;
  dealt.header = image.Append(Slice(p.pdf, 0, p.a));
  image.Append(Slice(p.other, p.a, p.b));
  image.Append(Slice(p.pdf, p.b, p.pdf.size()));
  image.AppendNoise(3, 61);
  dealt.otherHeader = image.Append(Slice(p.other, 0, p.a));
  image.Append(Slice(p.pdf, p.a, p.b));
  image.Append(Slice(p.other, p.b, p.other.size()));
  dealt.image = image.Finish(4);
  return dealt;
}

// The page's first piece, and on the clusters after it a file that checks out.
Dealt FirstPieceBeforeAClaimedFile(RawImage& image, const PagePair& p, const std::vector<uint8_t>& claimed) {
  image.AppendNoise(2, 62);
  Dealt dealt;
  dealt.header = image.Append(Slice(p.pdf, 0, p.a));
  image.Append(claimed);
  return dealt;
}

// After the file that checks out lies a free cluster, then the other page's
// middle right before the rest. The page's own middle lies farther on.
Dealt OtherMiddleAfterAClaimedFile(const PagePair& p, const std::vector<uint8_t>& claimed) {
  RawImage image;
  Dealt dealt = FirstPieceBeforeAClaimedFile(image, p, claimed);
  image.AppendNoise(1, 63);
  image.Append(Slice(p.other, p.a, p.b));
  image.Append(Slice(p.pdf, p.b, p.pdf.size()));
  image.AppendNoise(3, 64);
  dealt.otherHeader = image.Append(p.other);
  image.AppendNoise(2, 65);
  image.Append(Slice(p.pdf, p.a, p.b));
  dealt.image = image.Finish(4);
  return dealt;
}

// As a file system hands clusters out: the page's own middle is the next
// free cluster after its first piece, past a file that checks out.
Dealt OwnMiddleAfterAClaimedFile(const PagePair& p, const std::vector<uint8_t>& claimed) {
  RawImage image;
  Dealt dealt = FirstPieceBeforeAClaimedFile(image, p, claimed);
  image.Append(Slice(p.pdf, p.a, p.pdf.size()));
  image.AppendNoise(3, 67);
  dealt.otherHeader = image.Append(p.other);
  dealt.image = image.Finish(4);
  return dealt;
}

struct Dealing {
  std::string name;
  std::vector<uint8_t> (*page)(const ScratchDir& tools, const std::string& photo);
  Dealt (*deal)(const PagePair& pair, const std::vector<uint8_t>& claimed);
  bool ownComesBack;  // the page's own pieces lie as a file system left them
};

// An image stream has no checksum: a JPEG only decodes, and raw samples not
// even that. Where another page's like sectors fit the gap, neither page is
// ever reported intact or rebuilt with bytes not its own; where its own
// middle lies as a file system hands clusters out, it comes back. (Raw
// samples placed unbroken with another's in the middle are beyond any check,
// and are not dealt.)
TEST_F(PdfRebuild, ImageStreamIsNeverRebuiltWithAnotherPagesLikeSectors) {
  tools.RunOrFail("convert -seed 11 -size 240x180 plasma:fractal -quality 85 one.jpg && "
                  "convert one.jpg -fill white -draw 'rectangle 10,10 30,30' -quality 85 two.jpg");
  const std::vector<uint8_t> claimed = MakeRealPdf(tools.path(), 12, 1, 1500);
  const std::vector<Dealing> dealings = {
      {"JPEG, the other's middle in the hole", JpegPage, OtherMiddleInTheHole, false},
      {"JPEG, the other's middle after a claimed file", JpegPage, OtherMiddleAfterAClaimedFile, false},
      {"JPEG, its own middle after a claimed file", JpegPage, OwnMiddleAfterAClaimedFile, true},
      {"raw samples, the other's middle after a claimed file", RawSamplePage, OtherMiddleAfterAClaimedFile, false},
      {"raw samples, its own middle after a claimed file", RawSamplePage, OwnMiddleAfterAClaimedFile, true},
  };
  for (const Dealing& dealing : dealings) {
    SCOPED_TRACE(dealing.name);
    PagePair pair{dealing.page(tools, "one"), dealing.page(tools, "two")};
    const size_t data = StreamDataOf(pair.pdf, "/Subtype /Image").first;
    size_t differ = data;
    while (differ < pair.pdf.size() && differ < pair.other.size() && pair.pdf[differ] == pair.other[differ]) ++differ;
    pair.a = RoundDown(differ, kSector) + kSector;
    pair.b = pair.a + 6 * kSector;
    ASSERT_LT(pair.b + kSector, StreamDataOf(pair.pdf, "/Subtype /Image").second);
    ASSERT_NE(Slice(pair.pdf, pair.a, pair.b), Slice(pair.other, pair.a, pair.b));
    const Dealt dealt = dealing.deal(pair, claimed);
    Rescue(dealt.image);
    const std::pair<size_t, std::vector<uint8_t>> pages[] = {{dealt.header, pair.pdf},
                                                             {dealt.otherHeader, pair.other}};
    for (const auto& [header, original] : pages) {
      const Rescued rescued = RescuedAt(header);
      ASSERT_FALSE(rescued.entry.empty());
      if (!Has(rescued, "\"state\":\"damaged\"")) {
        EXPECT_EQ(rescued.bytes, original) << rescued.entry;
      }
    }
    if (dealing.ownComesBack) {
      // The carve itself may read on past the file that checks out.
      const Rescued rescued = RescuedAt(dealt.header);
      EXPECT_EQ(rescued.bytes, pair.pdf);
      EXPECT_FALSE(Has(rescued, "\"state\":\"damaged\"")) << rescued.entry;
    }
  }
}

// How the pieces of a scanned page cut inside its JPEG lie on the medium:
// indexes of its pieces in medium order, stale random bytes between them.
struct ScanDealing {
  std::string name;
  std::vector<size_t> pieces;
  bool alikeFirst;  // a like page's pieces lie nearest after the first piece
  bool comesBack;   // byte for byte; otherwise it stays damaged or comes back exactly
};

// A scanned page (a photo's JPEG as img2pdf puts it on a page) cut into four
// pieces inside its JPEG, each lying apart among stale random bytes: nothing
// but decoding the JPEG tells which free sectors go on with it. In the order
// a file system hands sectors out it comes back byte for byte from exactly
// its own pieces, and so it does with a long piece moved before the one
// before it. Where its next piece lies farther than other data that decodes,
// or another page's like sectors lie nearest after its first piece, other
// chains of sectors decode to the end as well: it is never rebuilt from them.
// With a piece gone it stays damaged.
TEST_F(PdfRebuild, ScannedPageCutInsideItsJpegComesBackByDecoding) {
  tools.RunOrFail("convert -seed 21 -size 480x360 plasma:fractal -quality 85 scan.jpg && "
                  "convert scan.jpg -fill white -draw 'rectangle 10,10 40,40' -quality 85 alike.jpg");
  const std::vector<uint8_t> pdf = JpegPage(tools, "scan");
  const std::vector<uint8_t> alike = JpegPage(tools, "alike");
  const auto [data, end] = StreamDataOf(pdf, "/Subtype /Image");
  const size_t quarter = RoundDown((end - data) / 4, kSector);
  const size_t cuts[] = {0, RoundDown(data, kSector) + 2 * kSector, RoundDown(data, kSector) + 2 * kSector + quarter,
                         RoundDown(data, kSector) + 2 * kSector + 2 * quarter, pdf.size()};
  ASSERT_LT(cuts[3] + kSector, end);
  const std::vector<ScanDealing> dealings = {
      {"in order", {0, 1, 2, 3}, false, true},
      {"a piece moved before the header", {2, 0, 1, 3}, false, true},
      {"a piece moved before the header, another page's like sectors after the first", {2, 0, 1, 3}, true, false},
      {"out of order", {0, 2, 3, 1}, false, false},
      {"another page's like sectors after the first piece", {0, 1, 2, 3}, true, false},
      {"a piece gone", {0, 1, 3}, false, false},
  };
  for (const ScanDealing& dealing : dealings) {
    SCOPED_TRACE(dealing.name);
    RawImage image;
    image.AppendNoise(2, 70);
    size_t header = 0;
    for (size_t i = 0; i < dealing.pieces.size(); ++i) {
      const size_t piece = dealing.pieces[i];
      const size_t at = image.Append(Slice(pdf, cuts[piece], cuts[piece + 1]));
      if (piece == 0) header = at;
      if (piece == 0 && dealing.alikeFirst) image.Append(Slice(alike, cuts[1], cuts[3]));
      image.AppendNoise(3 + i, 71 + static_cast<uint32_t>(i));
    }
    const Rescued rescued = RescueAt(image.Finish(4), header, "--no-salvage");
    ASSERT_FALSE(rescued.entry.empty());
    if (dealing.comesBack) {
      EXPECT_EQ(rescued.bytes, pdf);
      EXPECT_TRUE(Has(rescued, "\"state\":\"rebuilt\"")) << rescued.entry;
      const std::string runs = "\"runs\":[[" + std::to_string(header / kSector) + ",";
      EXPECT_TRUE(Has(rescued, runs)) << rescued.entry;
    } else if (dealing.pieces.size() < 4) {
      EXPECT_TRUE(Has(rescued, "\"state\":\"damaged\"")) << rescued.entry;
    } else if (!Has(rescued, "\"state\":\"damaged\"")) {
      EXPECT_EQ(rescued.bytes, pdf) << rescued.entry;
    }
  }
}

}  // namespace
}  // namespace quenrift
