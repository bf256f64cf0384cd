#include "engine/pdf_stream_start.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers/test_medium.h"

namespace quenrift {
namespace {

// What ends the sector before a file's start decides whether the file is a
// PDF's stream: the end of a dictionary, white space, "stream" and its line end.
TEST(StartsInsidePdfStream, OnlyAStreamKeywordAfterADictionaryRightBeforeTheSectorCounts) {
  struct Case {
    const char* before;
    bool inside;
  };
  for (const Case& c : {Case{"/Filter /DCTDecode /Length 9 >>\nstream\n", true},
                        Case{"/Length 9>>stream\r\n", true},
                        Case{"/Length 9 >> \r\n stream\n", true},
                        Case{"/Length 9 >>\nstream", false},        // no line end: the data does not start here
                        Case{"/Length 9 >>\nstream\n ", false},     // the data started a byte before
                        Case{"\nendstream\n", false},               // the end of a stream, not its start
                        Case{"/Length 9 /N stream\n", false},       // no dictionary ends before it
                        Case{"/Length 9 >>\nstream\r", false}}) {   // a lone CR is no line end a writer gives
    SCOPED_TRACE(c.before);
    TestMedium medium(16);
    const std::string text(c.before);
    std::vector<uint8_t> sector(512, 'x');
    std::copy(text.begin(), text.end(), sector.end() - static_cast<std::ptrdiff_t>(text.size()));
    medium.Place(4, sector);
    medium.Place(5, BytesOf("\xFF\xD8\xFF\xE0"));
    EXPECT_EQ(StartsInsidePdfStream(medium.source(), 5), c.inside);
  }
  TestMedium medium(16);
  EXPECT_FALSE(StartsInsidePdfStream(medium.source(), 0)) << "nothing lies before the first sector";
}

}  // namespace
}  // namespace quenrift
