#include "support/percent.h"

namespace quenrift {

std::string Percent(int64_t done, int64_t total) {
  std::string digits = std::to_string(done * 10000 / total);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, ".");
  return digits + "%";
}

}  // namespace quenrift
