// The check and rebuild that follow the carving pass, on a small medium made
// of the input (see fuzzed_medium.h) whose sector 0 starts a PDF: the PDF is
// carved, then checked and, when damaged, rebuilt from the medium. A file
// called intact or rebuilt must pass the check, a rebuilt one must be made of
// the medium's sectors it names, and a damaged one stays as carved.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "carvers/format_table.h"
#include "carvers/pdf.h"
#include "engine/classifier.h"
#include "engine/type_codes.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzzed_medium.h"
#include "fuzz/target_folder.h"
#include "platform/file_system.h"
#include "rebuild/pdf_check.h"
#include "rebuild/pdf_rebuild_stage.h"
#include "support/file_streams.h"
#include "support/memory_stream.h"

namespace {

using namespace quenrift;

class CheckRecorder final : public RunObserver {
 public:
  void PdfChecked(const CheckedPdf& pdf) override { checked.push_back(pdf); }
  void PdfWriteFailed(const std::string&, const std::string&) override { Require(false, "a PDF can be written into the target folder"); }

  std::vector<CheckedPdf> checked;
};

std::vector<uint8_t> FileBytes(const std::string& path) {
  TStrMemoryStream file;
  Require(LoadFileToStream(file, path), "the PDF is there");
  return file.Bytes();
}

// The medium's sectors the runs name, back to back.
std::vector<uint8_t> SectorsOfRuns(const FuzzedMedium& medium, const std::vector<SectorRun>& runs) {
  std::vector<uint8_t> bytes;
  const int64_t bytesPerSector = medium.bytesPerSector();
  for (const SectorRun& run : runs) {
    Require(run.first >= 0 && run.first <= run.last &&
                (run.last + 1) * bytesPerSector <= static_cast<int64_t>(medium.bytes().size()),
            "a run lies on the medium");
    bytes.insert(bytes.end(), medium.bytes().begin() + run.first * bytesPerSector,
                 medium.bytes().begin() + (run.last + 1) * bytesPerSector);
  }
  return bytes;
}

void CheckOutcome(const CheckedPdf& pdf, const std::vector<uint8_t>& carved, const FuzzedMedium& medium) {
  const std::vector<uint8_t> file = FileBytes(pdf.path);
  RemoveFile(pdf.path);
  if (pdf.state == PdfState::Damaged) {
    Require(file == carved, "a damaged PDF stays as carved");
    return;
  }
  Require(static_cast<int64_t>(file.size()) == pdf.bytes, "the PDF has the length reported");
  Require(CheckPdf(file).intact, "a PDF called intact or rebuilt passes the check");
  if (pdf.state == PdfState::Rebuilt) {
    const std::vector<uint8_t> fromRuns = SectorsOfRuns(medium, pdf.runs);
    Require(fromRuns.size() >= file.size() && std::equal(file.begin(), file.end(), fromRuns.begin()),
            "a rebuilt PDF is made of the sectors it names");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TargetFolder target("pdf-rebuild-fuzzer");
  if (size <= FuzzedMedium::kOptionBytes) return -1;
  static const SectorClassifier classifier(KnownFormats());
  FuzzedMedium medium(data, size);
  if (classifier.Classify(medium.bytes().data()) != kTypePdf) return -1;

  CheckRecorder recorder;
  CarvingRun run{medium.source(), medium.claims(), 0, recorder, target.path(), 0};
  CarvePdf(run, 0);
  if (run.written.empty()) return 0;
  const std::vector<uint8_t> carved = FileBytes(run.written.front().path);

  RunFlags flags;
  PdfRebuildStage(true, RebuildLimits{.windowBytes = 65536, .windowFactor = 2, .steps = kDefaultRebuildSteps / 20})
      .Run(run, flags);
  Require(recorder.checked.size() == run.written.size(), "every written PDF is checked");
  for (const CheckedPdf& pdf : recorder.checked) CheckOutcome(pdf, carved, medium);
  return 0;
}
