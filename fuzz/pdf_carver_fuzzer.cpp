// The PDF carver on a small medium made of the input (see fuzzed_medium.h):
// the claim map must be as it was or hold sector 0 and every claim it had
// before, and a PDF written must be exactly the sectors no other file owned,
// from sector 0 on, cut at the length reported.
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
#include "support/file_streams.h"
#include "support/memory_stream.h"

namespace {

using namespace quenrift;

struct WrittenPdf {
  std::string path;
  int64_t bytes = 0;
};

class PdfRecorder final : public RunObserver {
 public:
  void PdfWritten(const std::string& path, SectorNumber, int64_t bytes, const std::vector<SectorRun>&) override {
    written.push_back({path, bytes});
  }
  void PdfWriteFailed(const std::string&, const std::string&) override { Require(false, "a PDF can be written into the target folder"); }

  std::vector<WrittenPdf> written;
};

// The sectors no file owned before the carver ran, from sector 0 on, back to back.
std::vector<uint8_t> FreeSectorBytes(const FuzzedMedium& medium) {
  const std::vector<uint8_t>& bytes = medium.bytes();
  std::vector<uint8_t> free;
  for (size_t at = 0; at < bytes.size(); at += medium.bytesPerSector()) {
    if (medium.claimsBefore().IsClaimed(static_cast<SectorNumber>(at / medium.bytesPerSector()))) continue;
    free.insert(free.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + medium.bytesPerSector()));
  }
  return free;
}

void CheckWrittenPdf(const WrittenPdf& pdf, const FuzzedMedium& medium) {
  TStrMemoryStream file;
  Require(LoadFileToStream(file, pdf.path), "the PDF reported written is there");
  RemoveFile(pdf.path);
  const std::vector<uint8_t>& written = file.Bytes();
  const std::vector<uint8_t> free = FreeSectorBytes(medium);
  Require(static_cast<int64_t>(written.size()) == pdf.bytes, "the PDF has the length reported");
  Require(written.size() <= free.size() && std::equal(written.begin(), written.end(), free.begin()),
          "the PDF is the free sectors from its first one on");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TargetFolder target("pdf-carver-fuzzer");
  if (size <= FuzzedMedium::kOptionBytes) return -1;
  static const SectorClassifier classifier(KnownFormats());
  FuzzedMedium medium(data, size);
  if (classifier.Classify(medium.bytes().data()) != kTypePdf) return -1;

  PdfRecorder recorder;
  CarvingRun run{medium.source(), medium.claims(), 0, recorder, target.path(), 0};
  CarvePdf(run, 0);
  const bool succeeded = medium.CheckClaimsAfterCarving();
  Require(run.rescuedCount == recorder.written.size() && recorder.written.size() <= 1, "one PDF counted at most");
  Require(succeeded || recorder.written.empty(), "a failed attempt writes nothing");
  for (const WrittenPdf& pdf : recorder.written) CheckWrittenPdf(pdf, medium);
  return 0;
}
