// Every carver that only claims sectors, on a small medium made of the input
// (see fuzzed_medium.h). Sector 0 is classified and handed to the carver its
// type code names, as the carving pass does; the claim map must then be as it
// was or hold sector 0 and every claim it had before. PDFs have a target of
// their own, pdf_carver_fuzzer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "carvers/format_table.h"
#include "engine/classifier.h"
#include "engine/type_codes.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzzed_medium.h"

namespace {

using namespace quenrift;

// The carver of either walk; none for the PDF.
Carver CarverFor(TypeCode code) {
  const FileKind* kind = FindKind(KnownFormats(), code);
  if (kind == nullptr || code == kTypePdf) return nullptr;
  return kind->carver;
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
  static const SectorClassifier classifier(KnownFormats());
  FuzzedMedium medium(data, size);
  const Carver carver = CarverFor(classifier.Classify(medium.bytes().data()));
  if (carver == nullptr) return -1;

  SilentObserver observer;
  CarvingRun run{medium.source(), medium.claims(), 0, observer, "/nonexistent/", 0};
  carver(run, 0);
  medium.CheckClaimsAfterCarving();
  Require(run.rescuedCount == 0, "only PDFs are counted");
  return 0;
}
