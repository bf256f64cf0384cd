/*
 * Checks where FindPdfEnd puts the end of a PDF, using documents served through SectorBytes, a
 * source that grows in 512-byte steps and fails past its end. The answer is a length and a flag
 * telling that a later revision was left out. The cases cover the form of a trailer, the line end
 * kept after "%%EOF", updates linked or not linked to the revision before them, and sources that
 * end too early or go past the load limit.
 */
#include "carvers/pdf_trailer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenrift {
namespace {

// A document that becomes available 512 bytes at a time, as sectors do.
class SectorBytes final : public LoadingBytes {
 public:
  explicit SectorBytes(std::string text) : all_(std::move(text)) {}
  // Counts up by sectors until n bytes are covered and fails once the count has reached the text's
  // size. The count may pass that size: with 700 bytes, EnsureLoaded(600) moves it to 1,024 and
  // succeeds, then EnsureLoaded(1025) fails.
  bool EnsureLoaded(int64_t n) override {
    while (loaded_ < n) {
      if (loaded_ >= static_cast<int64_t>(all_.size())) return false;
      loaded_ += 512;
    }
    return true;
  }
  // Since the loaded count is rounded up to a sector, a reader may look past the text's end; the
  // 512 zero bytes appended here keep that in bounds. The copy is built on the first call and then
  // kept, so the pointer stays the same. It also shows bytes not yet counted as loaded.
  const uint8_t* Data() const override {
    if (padded_.size() < all_.size() + 512) {
      padded_ = all_;
      padded_.resize(all_.size() + 512, '\0');
    }
    return reinterpret_cast<const uint8_t*>(padded_.data());
  }
  int64_t Loaded() const override { return loaded_; }

 private:
  std::string all_;
  mutable std::string padded_;
  // The first sector counts as loaded before EnsureLoaded is called.
  int64_t loaded_ = 512;
};

const std::string kHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< >>\nendobj\n";

struct TrailerCase {
  const char* name;
  std::string document;  // what the recogniser must return as the document
  std::string after;     // what follows it on the medium
  bool laterRevisionCut = false;
};

class PdfTrailerEnds : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(PdfTrailerEnds, DocumentEndsAfterItsFinalTrailer) {
  const TrailerCase& c = GetParam();
  std::string medium = c.document + c.after;
  // Rounds up to full sectors and adds one of zeros: 600 bytes become 1,536. The extra sector
  // provides the byte after "%%EOF" without which no end is found.
  medium.resize(((medium.size() + 511) / 512) * 512 + 512, '\0');
  SectorBytes bytes(medium);
  const std::optional<PdfEnd> end = FindPdfEnd(bytes);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->length, static_cast<int64_t>(c.document.size()));
  EXPECT_EQ(end->laterRevisionCut, c.laterRevisionCut);
}

// An xref section right after a trailer carries the document on, but an update that begins with an
// object must name the section before it, or the document ends at the earlier trailer with
// laterRevisionCut set. In TrailerAcrossSectorBoundary the padding ends at byte 500, which puts
// the "4" of the offset at byte 511 and the "2" at byte 512, in the next sector. The case names
// become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Trailers, PdfTrailerEnds,
    ::testing::Values(
        TrailerCase{"LfTrailerFollowedByZeros", kHeader + "startxref\n1234\n%%EOF\n", std::string(8, '\0')},
        TrailerCase{"CrLfTrailerThenIncrementalXref",
                    kHeader + "startxref\r\n1234\r\n%%EOF\r\nxref\n0 1\ntrailer\n<<>>\nstartxref\n99\n%%EOF\n",
                    "garbage"},
        TrailerCase{"UpdateWhoseTrailerNamesNoPrevIsCutOff", kHeader + "startxref\n12\n%%EOF\n",
                    "2 0 obj\n<<>>\nendobj\nstartxref\n99\n%%EOF\n", true},
        TrailerCase{"SingleZeroOffsetDoesNotEnd",
                    kHeader + "startxref\n0\n%%EOF\n3 0 obj\nstartxref\n77\n%%EOF", "\x01"},
        TrailerCase{"DoubleZeroOffsetEnds", kHeader + "startxref\n00\n%%EOF", "\x01more"},
        TrailerCase{"SpaceBeforeStartxrefIsNoTrailer",
                    kHeader + " startxref\n5\n%%EOF\nstartxref\n6\n%%EOF\n", "\r\nx"},
        TrailerCase{"SpaceAfterOffsetIsNoTrailer", kHeader + "startxref\n5 \n%%EOF\nstartxref\n6\n%%EOF", "y"},
        TrailerCase{"TrailerAcrossSectorBoundary",
                    kHeader + std::string(500 - kHeader.size(), 'a') + "\nstartxref\n42\n%%EOF\n", "z"},
        TrailerCase{"ManyLineEndsBetweenParts", kHeader + "startxref\r\n\r\n\n7\n\r\n%%EOF\r\n", "\r\n\x7f"},
        TrailerCase{"LineEndsThenIncrementalXrefContinue",
                    kHeader + "startxref\n5\n%%EOF\n\r\n\nxref\n0 1\ntrailer\n<<>>\nstartxref\n9\n%%EOF\r", "\r\r"}),
    [](const ::testing::TestParamInfo<TrailerCase>& info) { return info.param.name; });

// The document ends with one end of line after "%%EOF"; line-end bytes after
// it are what the medium held next, and stay out of the document.
INSTANTIATE_TEST_SUITE_P(
    EndOfLine, PdfTrailerEnds,
    ::testing::Values(TrailerCase{"Lf", kHeader + "startxref\n42\n%%EOF\n", "stale"},
                      TrailerCase{"Cr", kHeader + "startxref\n42\n%%EOF\r", "stale"},
                      TrailerCase{"CrLf", kHeader + "startxref\n42\n%%EOF\r\n", "stale"},
                      TrailerCase{"LfThenStaleLf", kHeader + "startxref\n42\n%%EOF\n", "\nstale"},
                      TrailerCase{"CrLfThenStaleLf", kHeader + "startxref\n42\n%%EOF\r\n", "\nstale"},
                      TrailerCase{"CrThenStaleCr", kHeader + "startxref\n42\n%%EOF\r", "\r\r\n"},
                      TrailerCase{"LfThenStaleCrLf", kHeader + "startxref\n42\n%%EOF\n", "\r\n"},
                      TrailerCase{"Nothing", kHeader + "startxref\n42\n%%EOF", "stale"},
                      TrailerCase{"NothingThenStaleZeros", kHeader + "startxref\n42\n%%EOF", std::string(3, '\0')}),
    [](const ::testing::TestParamInfo<TrailerCase>& info) { return info.param.name; });

// An incremental update: objects, then a section whose /Prev is the value of
// the trailer before it. kRevision1's table stands right after its header.
const std::string kRevision1 = kHeader + "xref\n0 1\n0000000000 65535 f \ntrailer\n<< >>\nstartxref\n" +
                               std::to_string(kHeader.size()) + "\n%%EOF\n";
// kHeader is 36 bytes long, so this is "36", the number kRevision1 gives after startxref. Both
// must stay below kHeader, because constants in one source file are initialised in the order
// written.
const std::string kRevision1Prev = std::to_string(kHeader.size());

// The objects an update adds before its cross-reference section.
const std::string kUpdateObjects = "5 0 obj\n<< /Annot 1 >>\nendobj\n";

// An update of the document before, with a classic table at its own offset
// and the given /Prev.
std::string ClassicUpdate(const std::string& before, const std::string& prev) {
  // The table follows the earlier document and the 30 bytes of new objects: on kRevision1, 98
  // bytes long, it lies at 128.
  const size_t table = before.size() + kUpdateObjects.size();
  return kUpdateObjects + "xref\n5 1\n0000000069 00000 n \ntrailer\n<< /Size 6 /Prev " + prev + " >>\nstartxref\n" +
         std::to_string(table) + "\n%%EOF\n";
}

// The same with a cross-reference stream (its data left out: only its
// dictionary tells the link).
std::string StreamUpdate(const std::string& before, const std::string& prev) {
  // Here startxref names the first byte of "6 0 obj", the object that holds the stream.
  const size_t section = before.size() + kUpdateObjects.size();
  return kUpdateObjects + "6 0 obj\n<< /Type /XRef /Size 7 /W [1 2 1] /Prev " + prev +
         " /Length 4 >>\nstream\nabcd\nendstream\nendobj\nstartxref\n" + std::to_string(section) +
         "\n%%EOF\n";
}

// A second update on top of the first, naming the first update's table.
std::string SecondUpdate() {
  // The first update is built just to get the offsets right; the caller must put it in front of
  // the result. 98 + 110 = 208 bytes come before, so the new table lies at 238 and its /Prev is 98
  // + 30 = 128.
  const std::string first = kRevision1 + ClassicUpdate(kRevision1, kRevision1Prev);
  return ClassicUpdate(first, std::to_string(kRevision1.size() + kUpdateObjects.size()));
}

TEST(PdfTrailer, IncrementalUpdatesBeginningWithAnObject) {
  // The document goes on when /Prev equals the offset in the trailer before it, here 36; 37 misses
  // by one. TableBeforeTheRevision computes its offset for an empty document, so startxref says
  // 30, a place inside the first revision, and the update is refused although its /Prev matches.
  struct Case {
    const char* name;
    std::string after;  // what follows the first revision on the medium
    bool whole;         // whether the document goes on to the update's end
  } cases[] = {
      {"ClassicTableNamingThePrev", ClassicUpdate(kRevision1, kRevision1Prev), true},
      {"StreamNamingThePrev", StreamUpdate(kRevision1, kRevision1Prev), true},
      {"TableNamingAnotherPrev", ClassicUpdate(kRevision1, "37"), false},
      {"StreamNamingAnotherPrev", StreamUpdate(kRevision1, "400"), false},
      {"TableBeforeTheRevision", ClassicUpdate("", kRevision1Prev), false},
      {"TwoUpdates", ClassicUpdate(kRevision1, kRevision1Prev) + SecondUpdate(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string medium = kRevision1 + c.after;
    const int64_t whole = static_cast<int64_t>(medium.size());
    medium.resize(((medium.size() + 511) / 512) * 512 + 512, '\0');
    SectorBytes bytes(medium);
    const std::optional<PdfEnd> end = FindPdfEnd(bytes);
    ASSERT_TRUE(end.has_value());
    if (c.whole) {
      EXPECT_EQ(*end, PdfEnd{whole});
    } else {
      EXPECT_EQ(*end, (PdfEnd{static_cast<int64_t>(kRevision1.size()), true}));
    }
  }
}

TEST(PdfTrailer, UpdateThatRunsOffTheSourceLeavesTheRevisionBeforeIt) {
  std::string medium = kRevision1 + kUpdateObjects;
  // No extra sector is added here: 98 + 30 = 128 bytes are filled up to 512 with 'u', so the
  // source ends before the update has a trailer.
  medium.resize(((medium.size() + 511) / 512) * 512, 'u');
  SectorBytes bytes(medium);
  EXPECT_EQ(FindPdfEnd(bytes), (PdfEnd{static_cast<int64_t>(kRevision1.size()), true}));
}

TEST(PdfTrailer, WhatIsNoObjectAfterTheTrailerEndsTheDocument) {
  // These resemble the start of an object without being one: a longer word than obj, a missing
  // number, a reference, a comment. The update behind them has matching offsets, so the bytes
  // right after the trailer decide.
  for (const std::string after : {"5 0 objection", "5 obj", "12 0 R\n", "%comment\n5 0 obj"}) {
    SCOPED_TRACE(after);
    std::string medium = kRevision1 + after + ClassicUpdate(kRevision1 + after, kRevision1Prev);
    medium.resize(((medium.size() + 511) / 512) * 512 + 512, '\0');
    SectorBytes bytes(medium);
    EXPECT_EQ(FindPdfEnd(bytes), PdfEnd{static_cast<int64_t>(kRevision1.size())});
  }
}

TEST(PdfTrailer, EofAtTheVeryEndOfTheSourceFails) {
  // Nothing follows "%%EOF": the byte that would show the end cannot be read.
  const std::string trailer = "\nstartxref\n42\n%%EOF";
  // 36 header bytes, 457 of filling and the 19-byte trailer make 512, so a request for one more
  // byte fails.
  std::string medium = kHeader + std::string(512 - kHeader.size() - trailer.size(), 'b') + trailer;
  ASSERT_EQ(medium.size() % 512, 0u);
  SectorBytes bytes(medium);
  EXPECT_FALSE(FindPdfEnd(bytes).has_value());
}

TEST(PdfTrailer, NoTrailerBeforeTheSourceEndsFails) {
  SectorBytes bytes(kHeader + std::string(4096, 'x'));
  EXPECT_FALSE(FindPdfEnd(bytes).has_value());
}

TEST(PdfTrailer, LoadingPastTheLimitFails) {
  // The trailer starts 1,024 bytes past the limit and has a byte after it, so the limit is what
  // makes this fail.
  std::string medium(static_cast<size_t>(kPdfLoadLimit) + 1024, 'x');
  medium.replace(0, kHeader.size(), kHeader);
  medium += "\nstartxref\n1\n%%EOF\n ";
  SectorBytes bytes(medium);
  EXPECT_FALSE(FindPdfEnd(bytes).has_value());
}

TEST(PdfTrailer, TrailerJustInsideTheLimitEnds) {
  std::string medium(static_cast<size_t>(kPdfLoadLimit) - 1024, 'x');
  medium.replace(0, kHeader.size(), kHeader);
  medium += "\nstartxref\n1\n%%EOF\n";
  const int64_t expected = static_cast<int64_t>(medium.size());
  // Added after expected is taken, because the byte that shows the end is not part of the
  // document.
  medium += " ";
  SectorBytes bytes(medium);
  EXPECT_EQ(FindPdfEnd(bytes), PdfEnd{expected});
}

}  // namespace
}  // namespace quenrift
