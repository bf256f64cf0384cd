#include "source/read_faults.h"

#include <gtest/gtest.h>

#include <vector>

#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

ReadFaults FaultsAt(const std::vector<SectorNumber>& sectors) {
  ReadFaults faults;
  for (const SectorNumber sector : sectors) faults.Add(sector);
  return faults;
}

struct StretchCase {
  const char* name;
  std::vector<SectorNumber> added;
  int64_t count;
  std::vector<SectorRun> ranges;
};

TEST(ReadFaults, EachSectorCountsOnceAndNeighboursFormStretches) {
  const StretchCase cases[] = {
      {"none", {}, 0, {}},
      {"one", {7}, 1, {{7, 7}}},
      {"tried again", {7, 7, 7}, 1, {{7, 7}}},
      {"in order", {5, 6, 7, 9}, 4, {{5, 7}, {9, 9}}},
      {"backwards", {9, 8, 7}, 3, {{7, 9}}},
      {"filling the gap between two stretches", {1, 2, 4, 5, 3}, 5, {{1, 5}}},
      {"inside a stretch", {10, 11, 12, 11}, 3, {{10, 12}}},
  };
  for (const StretchCase& c : cases) {
    const ReadFaults faults = FaultsAt(c.added);
    EXPECT_EQ(faults.count(), c.count) << c.name;
    EXPECT_EQ(faults.FirstRanges(), c.ranges) << c.name;
  }
}

// What a file assembled from runs holds of them: the runs in file order, cut
// to the unreadable sectors inside them.
// The faults of the parts of one run, taken together: stretches that meet at
// a part's edge become one, and the first end of the source met is kept.
TEST(ReadFaults, AddAllJoinsTheFaultsOfAnotherRunOfTheSameSource) {
  ReadFaults faults = FaultsAt({3, 4, 100});
  ReadFaults later = FaultsAt({5, 6, 200});
  later.endedAt = 300;
  faults.AddAll(later);
  ReadFaults last;
  last.endedAt = 250;
  faults.AddAll(last);

  EXPECT_EQ(faults.count(), 6);
  EXPECT_EQ(faults.FirstRanges(), (std::vector<SectorRun>{{3, 6}, {100, 100}, {200, 200}}));
  EXPECT_EQ(faults.endedAt, std::optional<SectorNumber>(300));
}

TEST(ReadFaults, WithinGivesTheUnreadableSectorsOfRunsInFileOrder) {
  const ReadFaults faults = FaultsAt({5, 6, 7, 20, 30, 31});
  EXPECT_TRUE(faults.Holds(6));
  EXPECT_FALSE(faults.Holds(8));
  EXPECT_FALSE(faults.Holds(4));
  EXPECT_EQ(faults.Within({{25, 40}, {0, 6}}), (std::vector<SectorRun>{{30, 31}, {5, 6}}));
  EXPECT_EQ(faults.Within({{7, 7}, {21, 29}}), (std::vector<SectorRun>{{7, 7}}));
  EXPECT_TRUE(ReadFaults{}.Within({{0, 100}}).empty());
}

TEST(ReadFaults, ReportKeepsTheFirstEightStretches) {
  std::vector<SectorNumber> everyOther;
  for (SectorNumber sector = 40; sector > 0; sector -= 2) everyOther.push_back(sector);
  const ReadFaults faults = FaultsAt(everyOther);
  EXPECT_EQ(faults.count(), 20);
  const std::vector<SectorRun> first = faults.FirstRanges();
  ASSERT_EQ(first.size(), ReadFaults::kReportedRanges);
  EXPECT_EQ(first.front(), (SectorRun{2, 2}));
  EXPECT_EQ(first.back(), (SectorRun{16, 16}));
}

TEST(ReadFaults, EndLineCountsTheSectorsAndSaysWhere) {
  EXPECT_EQ(UnreadableSectorsLine(ReadFaults{}), "") << "a run that read everything says nothing more";
  EXPECT_EQ(UnreadableSectorsLine(FaultsAt({9, 3, 4, 5})), Text(kTextUnreadableSectors) + "4 (3-5, 9)");
  std::vector<SectorNumber> nine;
  for (SectorNumber sector = 0; sector < 18; sector += 2) nine.push_back(sector);
  EXPECT_EQ(UnreadableSectorsLine(FaultsAt(nine)), Text(kTextUnreadableSectors) + "9 (0, 2, 4, 6, 8, 10, 12, 14, ...)");
}

}  // namespace
}  // namespace quenrift

namespace quenrift {
namespace {

// A run taken up again goes on counting from the stretches kept of the
// faults before: the same count, the same stretches, and a sector met again
// still counts once.
TEST(ReadFaults, StretchesKeptGiveTheSameFaultsBack) {
  const ReadFaults met = FaultsAt({3, 4, 5, 9, 100});
  const std::optional<ReadFaults> kept = ReadFaults::OfStretches(met.FirstRanges(met.rangeCount()));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->count(), 5);
  EXPECT_EQ(kept->FirstRanges(), met.FirstRanges());
  ReadFaults goingOn = *kept;
  goingOn.Add(4);
  goingOn.Add(6);
  EXPECT_EQ(goingOn.count(), 6);
  EXPECT_EQ(goingOn.FirstRanges(), (std::vector<SectorRun>{{3, 6}, {9, 9}, {100, 100}}));
}

TEST(ReadFaults, StretchesNoRunCouldHaveKeptAreRefused) {
  const std::vector<std::vector<SectorRun>> cases = {
      {{5, 3}},             // backwards
      {{-2, 3}},            // before the first sector
      {{1, 4}, {3, 8}},     // overlapping
      {{1, 4}, {5, 8}},     // touching: one stretch
      {{10, 12}, {1, 4}},   // out of order
  };
  for (const std::vector<SectorRun>& stretches : cases) {
    EXPECT_FALSE(ReadFaults::OfStretches(stretches)) << StretchesText(stretches);
  }
}

}  // namespace
}  // namespace quenrift
