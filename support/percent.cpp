/*
 * Counts in whole hundredths of a percent and cuts off the rest: 2 of 3 gives "66.66%".
 */
#include "support/percent.h"

namespace quenrift {

std::string Percent(int64_t done, int64_t total) {
  std::string digits = std::to_string(done * 10000 / total);
  while (digits.size() < 3) digits = "0" + digits;
  const size_t whole = digits.size() - 2;
  return digits.substr(0, whole) + "." + digits.substr(whole) + "%";
}

}  // namespace quenrift
