// The sector classifier on any 512 bytes: it must read nothing past them and
// answer with one of its verdicts.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/classifier.h"
#include "engine/type_codes.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quenrift;
  // Exactly kClassifiedBytes on the heap, so a read past them is caught.
  const auto sector = std::make_unique<uint8_t[]>(kClassifiedBytes);
  std::memset(sector.get(), 0, kClassifiedBytes);
  std::memcpy(sector.get(), data, std::min(size, kClassifiedBytes));

  const TypeCode code = Classify(sector.get());
  Require((code >= kTypeNone && code <= kTypeRaf) || code == kTypeFatDirectory, "a known type code");
  return 0;
}
