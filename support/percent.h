#pragma once

#include <cstdint>
#include <string>

namespace quenrift {

// done of total as a percentage with two decimals: "0.00%", "12.34%",
// "100.00%". total is at least 1.
std::string Percent(int64_t done, int64_t total);

}  // namespace quenrift
