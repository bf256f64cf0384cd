#include "carvers/pdf.h"

#include <algorithm>
#include <optional>

#include "carvers/pdf_trailer.h"
#include "carvers/rescued_pdf_names.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "engine/type_codes.h"
#include "platform/posix_volume.h"
#include "source/source_device.h"
#include "support/file_streams.h"
#include "support/memory_stream.h"
#include "support/sha256.h"

namespace quenrift {
namespace {

constexpr char kHeader[] = "%PDF-";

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

// The file a stopped run wrote under name, when it holds what this run
// would write there byte for byte: it stays, as writing it again would only
// wear the target. Nothing when it must be written.
std::optional<SavedFile> KeptFile(const CarvingRun& run, const std::string& name, const std::string& path,
                                  const TStrMemoryStream& document) {
  const auto kept = run.filesKept.find(name);
  if (kept == run.filesKept.end() || kept->second != Sha256Hex(document.Bytes())) return std::nullopt;
  const std::optional<FileIdentity> named = IdentityOfName(path);
  if (!named || !named->isRegularFile) return std::nullopt;
  return SavedFile{0, *named};
}

}  // namespace

Signature MatchPdf(const uint8_t* sector) {
  if (HasText(sector, 0, kHeader)) return kTypePdf;
  return std::nullopt;
}

void CarvePdf(CarvingRun& run, int64_t startOffset) {
  // No document loads more than the source holds from its start on, so a
  // small source sets aside no more than it can fill.
  const int64_t mostLoaded = std::min(kPdfLoadLimit, run.geometry().SourceBytes() - startOffset);
  CarveCandidate candidate(run, startOffset, BufferForm::Loading, mostLoaded + 2 * 65536);
  if (!candidate.Started()) return;
  if (!HasText(candidate.Data(), 0, kHeader)) return;
  candidate.TakeUnreadableAsZeros();

  CandidateBytes bytes(candidate);
  const std::optional<PdfEnd> end = FindPdfEnd(bytes);
  if (!end) {
    // Its end may lie before it on the medium: the rebuild looks there.
    run.pdfStartsWithoutEnd.push_back(startOffset / run.geometry().bytesPerSector);
    return;
  }

  candidate.ReleaseReadAhead(end->length);
  candidate.Truncate(static_cast<int32_t>(end->length));
  // A document that could not be written is not counted: its sectors stay
  // claimed (they are its own).
  const std::vector<SectorRun> runs = candidate.Runs();
  TStrMemoryStream document(candidate.TakeBytes());
  WriteRescuedPdf(run, startOffset, document, runs, end->laterRevisionCut);
  candidate.Succeed();
}

bool WriteRescuedPdf(CarvingRun& run, int64_t startOffset, TStrMemoryStream& document,
                     const std::vector<SectorRun>& runs, bool laterRevisionCut) {
  const std::string path = run.targetFolder + PdfFileName(startOffset);
  // Even when earlier results may be replaced, a name of the source itself
  // is not taken away from the file the run reads.
  const ExistingName existing = IsTheSource(path, run.source) ? ExistingName::Keep : run.existingFiles;
  const std::optional<SavedFile> kept = KeptFile(run, PdfFileName(startOffset), path, document);
  const SavedFile saved = kept ? *kept : SaveStreamToFile(document, path, existing);
  if (!saved) {
    run.observer.PdfWriteFailed(path, SystemErrorText(saved.error));
    return false;
  }
  ++run.rescuedCount;
  const SectorNumber firstSector = startOffset / run.geometry().bytesPerSector;
  const int64_t bytes = static_cast<int64_t>(document.Bytes().size());
  run.written.push_back(
      {path, firstSector, bytes, runs, run.source.readFaults().Within(runs), saved.identity, laterRevisionCut});
  run.observer.PdfWritten(path, firstSector, bytes, runs);
  return true;
}

}  // namespace quenrift
