#include "carvers/pdf.h"

#include <algorithm>
#include <cstring>

#include "carvers/pdf_trailer.h"
#include "engine/carve_candidate.h"
#include "source/source_device.h"
#include "support/file_streams.h"
#include "support/memory_stream.h"

namespace quenrift {
namespace {

// The candidate's buffer, loaded sector by sector as the recogniser asks.
class CandidateBytes final : public LoadingBytes {
 public:
  explicit CandidateBytes(CarveCandidate& candidate) : candidate_(candidate) {}
  bool EnsureLoaded(int64_t n) override { return candidate_.EnsureLoaded(n); }
  const uint8_t* Data() const override { return candidate_.Data(); }
  int64_t Loaded() const override { return candidate_.loaded(); }
  int64_t NextCheckpoint(int64_t pos) const override {
    const int64_t bytesPerSector = candidate_.bytesPerSector();
    return (pos + bytesPerSector - 1) / bytesPerSector * bytesPerSector;
  }
  bool KnownToFail(int64_t pos, uint8_t state) override {
    return candidate_.KnownToFail(SearchKind::PdfTrailer, state, pos);
  }

 private:
  CarveCandidate& candidate_;
};

}  // namespace

void CarvePdf(CarvingRun& run, int64_t startOffset) {
  // No document loads more than the source holds from its start on, so a
  // small source sets aside no more than it can fill.
  const int64_t mostLoaded = std::min(kPdfLoadLimit, run.geometry().SourceBytes() - startOffset);
  CarveCandidate candidate(run, startOffset, BufferForm::Loading, mostLoaded + 2 * 65536);
  if (!candidate.Started()) return;
  if (std::memcmp(candidate.Data(), "%PDF-", 5) != 0) return;

  CandidateBytes bytes(candidate);
  const std::optional<int64_t> end = FindPdfEnd(bytes);
  if (!end) return;

  candidate.ReleaseReadAhead(*end);
  candidate.Truncate(static_cast<int32_t>(*end));
  const std::string path = run.targetFolder + PdfFileName(startOffset);
  // A document that could not be written is not counted: its sectors stay
  // claimed (they are its own), and the front end is told which file failed.
  const std::vector<SectorRun> runs = candidate.Runs();
  TStrMemoryStream document(candidate.TakeBytes());
  // Even when earlier results may be replaced, a name of the source itself
  // is not taken away from the file the run reads.
  const ExistingName existing = IsTheSource(path, run.source) ? ExistingName::Keep : run.existingFiles;
  if (const SavedFile saved = SaveStreamToFile(document, path, existing)) {
    ++run.rescuedCount;
    const SectorNumber firstSector = startOffset / run.geometry().bytesPerSector;
    run.written.push_back({path, firstSector, *end, runs, saved.identity});
    run.observer.PdfWritten(path, firstSector, *end, runs);
  } else {
    run.observer.PdfWriteFailed(path);
  }
  candidate.Succeed();
}

}  // namespace quenrift
