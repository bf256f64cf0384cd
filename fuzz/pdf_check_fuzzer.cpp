// The check of a rescued PDF against its own cross-reference data, and the
// reading of what the document says of itself, on any bytes: they read
// nothing past them and end, and the check places a damage inside them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "rebuild/document_facts.h"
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
  ReadDocumentFacts(ByteView(file.get(), size));
  return 0;
}
