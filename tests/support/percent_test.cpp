/*
 * Runs one check over a table of done and total pairs, comparing the formatted percentage with the
 * expected text.
 */
#include "support/percent.h"

#include <gtest/gtest.h>

namespace quenrift {
namespace {

struct PercentCase {
  int64_t done;
  int64_t total;
  const char* expected;
};

class PercentText : public testing::TestWithParam<PercentCase> {};

// Two of three is 66.666..., so cutting gives 66.66% where rounding would give 66.67%.
TEST_P(PercentText, HasTwoDecimalsTruncated) {
  EXPECT_EQ(Percent(GetParam().done, GetParam().total), GetParam().expected);
}

// The last pair lies beyond 32 bits, so narrowed counts could not give 50.00%.
INSTANTIATE_TEST_SUITE_P(Cases, PercentText,
                         testing::Values(PercentCase{0, 1000, "0.00%"}, PercentCase{0, 1, "0.00%"},
                                         PercentCase{1, 10000, "0.01%"}, PercentCase{10, 10000, "0.10%"},
                                         PercentCase{1, 3, "33.33%"}, PercentCase{2, 3, "66.66%"},
                                         PercentCase{1234, 10000, "12.34%"}, PercentCase{1, 1, "100.00%"},
                                         PercentCase{int64_t{1} << 40, int64_t{1} << 41, "50.00%"}));

}  // namespace
}  // namespace quenrift
