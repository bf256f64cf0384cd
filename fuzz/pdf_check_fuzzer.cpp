// The check of a rescued PDF against its own cross-reference data, on any
// bytes: it reads nothing past them, ends, and places a damage inside them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "rebuild/pdf_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quenrift;
  // A copy of exactly size bytes on the heap, so a read past them is caught.
  const auto file = std::make_unique<uint8_t[]>(size);
  if (size > 0) std::memcpy(file.get(), data, size);
  const PdfVerdict verdict = CheckPdf(ByteView(file.get(), size));
  if (!verdict.intact) {
    Require(verdict.firstBad >= 0 && verdict.firstBad <= static_cast<int64_t>(size), "the damage lies in the file");
  }
  return 0;
}
