#pragma once

#include <cstdio>
#include <cstdlib>

namespace quenrift {

// Stops the fuzzer with a report when a property of the code under test does
// not hold; libFuzzer keeps the input that did it.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property does not hold: %s\n", property);
  std::abort();
}

}  // namespace quenrift
