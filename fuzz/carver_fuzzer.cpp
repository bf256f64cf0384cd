// Every carver that only claims sectors, on a small medium made of the input
// (see fuzzed_medium.h). Sector 0 is classified and handed to the carver its
// type code names, as the carving pass does; the claim map must then be as it
// was or hold sector 0 and every claim it had before. PDFs have a target of
// their own, pdf_carver_fuzzer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "carvers/dispatch_table.h"
#include "engine/classifier.h"
#include "engine/type_codes.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzzed_medium.h"

namespace {

using namespace quenrift;

Carver CarverFor(TypeCode code) {
  if (code == kTypeJpegOther) return SecondWalkCarver();
  if (code < 0 || code > kLastFileTypeCode || code == kTypePdf) return nullptr;
  return FirstWalkCarvers()[static_cast<size_t>(code)];
}

// Tells nothing; a carver that only claims writes no file.
class SilentObserver final : public RunObserver {
 public:
  void PdfWritten(const std::string&, SectorNumber, int64_t, const std::vector<SectorRun>&) override {
    Require(false, "only the PDF carver writes files");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size <= FuzzedMedium::kOptionBytes) return -1;
  FuzzedMedium medium(data, size);
  const Carver carver = CarverFor(Classify(medium.bytes().data()));
  if (carver == nullptr) return -1;

  SilentObserver observer;
  CarvingRun run{medium.source(), medium.claims(), 0, observer, "/nonexistent/", 0};
  carver(run, 0);
  medium.CheckClaimsAfterCarving();
  Require(run.rescuedCount == 0, "only PDFs are counted");
  return 0;
}
