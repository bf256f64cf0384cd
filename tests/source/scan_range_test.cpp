/*
 * Checks that a range of sectors is accepted only when it lies in order within the medium, and
 * otherwise yields one specific fault. ReadScanRange is tested from typed text, where parsing can
 * fail as well, and CheckScanRange from numbers.
 */
#include "source/scan_range.h"

#include <gtest/gtest.h>

#include <string>

namespace quenrift {
namespace {

// The last valid sector, not the count: the medium has 64 sectors, so 63 is accepted and 64 is the
// first to be refused.
constexpr SectorNumber kLastSector = 63;

struct RangeCase {
  const char* name;
  std::string first;
  std::string last;
  ScanRangeFault fault;
  SectorRun sectors;  // when there is no fault
};

// The texts must be plain decimal digits throughout, apart from a minus sign, which is reported as
// Negative. Leading zeros don't mean octal: "010" is 10.
TEST(ScanRange, TypedTextsGiveTheSectorsOrWhyNot) {
  const RangeCase cases[] = {
      {"whole medium", "0", "63", ScanRangeFault::None, {0, 63}},
      {"one sector", "5", "5", ScanRangeFault::None, {5, 5}},
      {"leading zeros", "007", "010", ScanRangeFault::None, {7, 10}},
      {"empty first", "", "63", ScanRangeFault::NotANumber, {}},
      {"letters after the digits", "0", "6x", ScanRangeFault::NotANumber, {}},
      {"leading space", " 5", "63", ScanRangeFault::NotANumber, {}},
      {"plus sign", "+5", "63", ScanRangeFault::NotANumber, {}},
      {"beyond 64 bits", "0", "99999999999999999999", ScanRangeFault::NotANumber, {}},
      {"negative first", "-1", "63", ScanRangeFault::Negative, {}},
      {"first after last", "10", "9", ScanRangeFault::StartAfterEnd, {}},
      {"last past the medium", "0", "64", ScanRangeFault::PastLastSector, {}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanRangeReading reading = ReadScanRange(c.first, c.last, kLastSector);
    EXPECT_EQ(reading.fault, c.fault);
    // The sectors are compared only for an accepted range; after a fault this test expects nothing
    // of them.
    if (c.fault == ScanRangeFault::None) {
      EXPECT_EQ(reading.sectors, c.sectors);
    }
  }
}

TEST(ScanRange, RangesOfNumbersAreCheckedAgainstTheMedium) {
  const struct {
    SectorRun range;
    ScanRangeFault fault;
  } cases[] = {
      {{0, kLastSector}, ScanRangeFault::None},
      {{kLastSector, kLastSector}, ScanRangeFault::None},
      {{-1, 5}, ScanRangeFault::Negative},
      // A negative first sector is told before the order of the two.
      {{-1, -2}, ScanRangeFault::Negative},
      {{6, 5}, ScanRangeFault::StartAfterEnd},
      {{0, kLastSector + 1}, ScanRangeFault::PastLastSector},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.range.first) + " to " + std::to_string(c.range.last));
    EXPECT_EQ(CheckScanRange(c.range, kLastSector), c.fault);
  }
}

}  // namespace
}  // namespace quenrift
