// The journal lies in a folder the user can edit: what it says is read back
// exactly, and anything else is refused with a reason, never believed.
#include <gtest/gtest.h>

#include <string>

#include "cli/run_journal.h"
#include "cli/survey_segment.h"

namespace quenrift {
namespace {

// Digests here are 64 lowercase hex digits; the malformed cases below expect 63 of them, or
// capitals, to be refused.
const std::string kDigest(64, 'a');

// The path has a space in it, which the text form must carry through. The two segments join
// without a gap, sectors 0 up to 4096 and 4096 up to 8192, and the PDFs differ in their last flag,
// so both of its values are read back. The malformed cases below search for pieces of this
// journal's text, so a value changed here may have to change there too.
RunJournal SampleJournal() {
  RunJournal journal;
  journal.sourcePath = "/images/disk one.img";
  journal.sourceBytes = 40960000;
  journal.sourceEdges = kDigest;
  journal.optionsKey = std::string(64, 'b');
  journal.segments = {{0, 4096, 2, 0, 20, kDigest}, {4096, 8192, 0, 1, 12, kDigest}};
  journal.surveyDone = true;
  journal.pdfs["TEST_00000Z5.PDF"] = {1265, 262961, kDigest, true};
  journal.pdfs["TEST_000015E.PDF"] = {1490, 30000, kDigest, false};
  return journal;
}

TEST(RunJournal, TextReadsBackAsTheSameJournal) {
  const RunJournal journal = SampleJournal();
  std::string why;
  const std::optional<RunJournal> read = ParseJournal(JournalText(journal), why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(*read, journal);
  // Segment ends are exclusive: the last one runs from 4096 up to 8192, so the survey has got as
  // far as 8192.
  EXPECT_EQ(read->SurveyedTo(), 8192);
}

struct BadJournal {
  const char* what;
  std::string from;  // a line of the sample's text
  std::string to;    // what it becomes
};

TEST(RunJournal, EveryMalformedJournalIsRefusedWithAReason) {
  const std::string good = JournalText(SampleJournal());
  // The 19-digit size would still fit an int64_t, so overflow is not what turns it away. The
  // segment put after the survey's end starts at 8192, just where the last one stopped, so it
  // leaves no gap and only its place is wrong.
  const BadJournal cases[] = {
      {"another first line", "quenrift-journal 1\n", "quenrift-journal 2\n"},
      {"cut before its end", "end\n", ""},
      {"end without its line end", "end\n", "end"},
      {"text after the end", "end\n", "end\nsegment 1 2 0 0 0 " + kDigest + "\n"},
      {"a size that is no number", "source 40960000 ", "source 4096x000 "},
      {"a negative size", "source 40960000 ", "source -40960000 "},
      {"a number of 19 digits", "source 40960000 ", "source 1234567890123456789 "},
      {"a digest too short", "options " + std::string(64, 'b'), "options " + std::string(63, 'b')},
      {"a digest in capitals", "options " + std::string(64, 'b'), "options " + std::string(64, 'B')},
      {"more hits than sectors", "segment 0 4096 2 ", "segment 0 4096 4097 "},
      {"a segment backwards", "segment 0 4096 ", "segment 4096 0 "},
      {"segments with a gap", "segment 4096 8192 ", "segment 4097 8192 "},
      {"a PDF name with a folder", "TEST_00000Z5.PDF\n", "../TEST_00000Z5.PDF\n"},
      {"a name not a rescued PDF's", "TEST_00000Z5.PDF\n", "notes.txt\n"},
      {"a PDF neither final nor pending", "pdf final ", "pdf done "},
      {"an unknown line", "survey done\n", "survey done\nsomething 1\n"},
      {"a segment after the survey's end", "survey done\n", "survey done\nsegment 8192 8193 0 0 0 " + kDigest + "\n"},
  };
  for (const BadJournal& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = good;
    // Only the first match is replaced. A piece that the sample's text does not hold has to end
    // the test here, since replace at npos would throw.
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    // Fresh for each case, so that a reason left by the one before cannot pass for this one's.
    std::string why;
    EXPECT_FALSE(ParseJournal(text, why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(RunJournal, JournalLargerThanAnyIsRefusedBeforeItIsRead) {
  std::string why;
  // One byte over the limit. Bare line ends make no journal either, so it takes the exact message
  // to show that the size was the ground for refusal.
  EXPECT_FALSE(ParseJournal(std::string(static_cast<size_t>(kLargestJournal) + 1, '\n'), why));
  EXPECT_EQ(why, "it is larger than any journal");
}

TEST(SurveySegment, TextReadsBackAndMustMatchWhatTheJournalSays) {
  // A stretch may begin and end on the same sector, as {9000, 9000} does. That one lies past the
  // told end of 4096 and is still read back, while a hit past the end is refused below.
  const SurveySegment segment{{{7, 22}, {4000, 1}}, {{12, 15}, {9000, 9000}}};
  const std::string text = SurveySegmentText(segment);
  // The digest is not worked out from the text, and the parse must succeed all the same.
  const JournalSegment told{0, 4096, 2, 2, static_cast<int64_t>(text.size()), kDigest};
  std::string why;
  const std::optional<SurveySegment> read = ParseSurveySegment(text, told, why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->hits, segment.hits);
  EXPECT_EQ(read->unreadable.size(), 2u);

  // Each text is told with its own size, but the first.
  const struct {
    const char* what;
    // The end is exclusive here too: told 4000 as its end, the segment no longer holds the hit at
    // sector 4000.
    JournalSegment told;
    std::string text;
  } cases[] = {
      {"size other than told", {0, 4096, 2, 2, told.bytes + 1, kDigest}, text},
      {"fewer hits than told", {0, 4096, 3, 2, 0, kDigest}, text},
      {"a hit past the segment", {0, 4000, 2, 2, 0, kDigest}, text},
      {"hits out of order", {0, 4096, 2, 0, 0, kDigest}, "h 9 1\nh 8 1\n"},
      {"a hit of type 0", {0, 4096, 1, 0, 0, kDigest}, "h 9 0\n"},
      {"a hit after a stretch", {0, 4096, 1, 1, 0, kDigest}, "u 1 2\nh 9 1\n"},
      {"a stretch backwards", {0, 4096, 0, 1, 0, kDigest}, "u 2 1\n"},
      {"a line not ended", {0, 4096, 1, 0, 0, kDigest}, "h 9 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JournalSegment expected = c.told;
    // A size of 0 in the table stands for the text's own, so the two lines of hits out of order
    // are told as 12 bytes. Left at 0, a text could be refused for its size alone, whatever became
    // of the rule under test.
    if (expected.bytes == 0) expected.bytes = static_cast<int64_t>(c.text.size());
    EXPECT_FALSE(ParseSurveySegment(c.text, expected, why));
  }
}

}  // namespace
}  // namespace quenrift
