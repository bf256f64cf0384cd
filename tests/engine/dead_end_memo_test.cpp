#include "engine/dead_end_memo.h"

#include <gtest/gtest.h>

#include <string>

#include "carvers/pdf.h"
#include "helpers/scratch_dir.h"
#include "helpers/test_medium.h"

namespace quenrift {
namespace {

SearchPlace Place(SectorNumber sector, int32_t position) {
  return {.sector = sector, .offset = 0, .kind = SearchKind::PdfTrailer, .state = 1, .held = 512, .position = position};
}

TEST(DeadEndMemo, APlaceIsADeadEndOnlyForASearchAtLeastAsFarIntoItsFile) {
  DeadEndMemo memo;
  memo.Remember({Place(100, 1024)});
  const struct {
    const char* what;
    SearchPlace place;
    bool deadEnd;
  } cases[] = {
      {"the same place, as far", Place(100, 1024), true},
      {"further into its file", Place(100, 4096), true},
      {"nearer the start of its file", Place(100, 512), false},
      {"another sector", Place(101, 4096), false},
      {"another offset", [] { SearchPlace p = Place(100, 4096); p.offset = 7; return p; }(), false},
      {"another state", [] { SearchPlace p = Place(100, 4096); p.state = 2; return p; }(), false},
      {"another search", [] { SearchPlace p = Place(100, 4096); p.kind = SearchKind::JpegScan; return p; }(),
       false},
      {"more bytes held beyond it", [] { SearchPlace p = Place(100, 4096); p.held = 1024; return p; }(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(memo.IsDeadEnd(c.place), c.deadEnd) << c.what;
}

TEST(DeadEndMemo, OfTwoFailuresFromOnePlaceTheOneNearerItsStartCounts) {
  DeadEndMemo memo;
  memo.Remember({Place(100, 4096)});
  memo.Remember({Place(100, 1024)});
  EXPECT_TRUE(memo.IsDeadEnd(Place(100, 1024)));
  memo.Remember({Place(100, 8192)});
  EXPECT_TRUE(memo.IsDeadEnd(Place(100, 1024)));
}

TEST(DeadEndMemo, AKeptCarveForgetsThePlacesUpToItsLastSector) {
  DeadEndMemo memo;
  memo.Remember({Place(10, 512), Place(20, 512), Place(21, 512)});
  memo.ForgetUpTo(20);
  EXPECT_FALSE(memo.IsDeadEnd(Place(10, 512)));
  EXPECT_FALSE(memo.IsDeadEnd(Place(20, 512)));
  EXPECT_TRUE(memo.IsDeadEnd(Place(21, 512)));
  EXPECT_EQ(memo.size(), 1u);
}

// Sector 20 starts a PDF that never ends. Read from sector 10 on, the same
// bytes hold a whole trailer: the search from 10 meets the failed search's
// first place, the start of sector 21, after "1234" and line ends, where the
// search from 20, which began after the trailer's "startxref", stood at a
// line start. It must not give up there.
TEST(DeadEndMemoInThePdfCarver, ASearchInAnotherStateAtAFailedSearchsPlaceGoesOn) {
  TestMedium medium(64);
  ScratchDir folder;
  medium.run().targetFolder = folder.path() + "/";
  std::vector<uint8_t> earlier = BytesOf("%PDF-1.4\n");
  earlier.resize(512 * 10, ' ');
  medium.Place(10, earlier);
  std::vector<uint8_t> later = BytesOf("%PDF-1.4\nstartxref\n1234\n");
  later.resize(512, '\n');
  medium.Place(20, later);
  medium.Place(21, BytesOf("%%EOF\n!"));

  CarvePdf(medium.run(), 20 * 512);
  EXPECT_EQ(medium.run().rescuedCount, 0u);
  EXPECT_GT(medium.run().deadEnds.size(), 0u);
  CarvePdf(medium.run(), 10 * 512);
  EXPECT_EQ(medium.run().rescuedCount, 1u);
  EXPECT_EQ(folder.ReadFile("TEST_000000A.PDF").size(), 512u * 11 + 6);
}

// The same search from the same state, further into its file, is bound to
// fail: the failed search's places stop it after one sector.
TEST(DeadEndMemoInThePdfCarver, ASearchInTheSameStateStopsAtTheFailedSearchsPlace) {
  TestMedium medium(4096);
  ScratchDir folder;
  medium.run().targetFolder = folder.path() + "/";
  medium.Place(1, BytesOf("%PDF-1.4\n"));
  medium.Place(2, BytesOf("%PDF-1.4\n"));
  CarvePdf(medium.run(), 2 * 512);
  const int64_t readsOfTheFirst = medium.volume().Reads();
  CarvePdf(medium.run(), 1 * 512);
  EXPECT_EQ(medium.run().rescuedCount, 0u);
  EXPECT_LE(medium.volume().Reads() - readsOfTheFirst, 2);
  EXPECT_GT(readsOfTheFirst, 4096 / 128 - 2);
}

}  // namespace
}  // namespace quenrift
