/*
 * Reads a damaged PDF of the run back from disk, salvages it in memory and saves the result under
 * a second name. A step that fails ends the attempt with nothing, and only a failed save is told
 * to the observer. The rebuild stage gets two callbacks: one writes a copy, the other only asks
 * whether bytes would yield one.
 */
#include "salvage/salvaged_copy.h"

#include <algorithm>
#include <utility>

#include "carvers/rescued_pdf_names.h"
#include "engine/unreadable_bytes.h"
#include "platform/file_identity.h"
#include "platform/posix_volume.h"
#include "salvage/pdf_salvage.h"
#include "source/source_device.h"
#include "support/file_streams.h"

namespace quenrift {

namespace {

// Whether the name still holds the file the carving pass wrote: a file that
// took the name since is not the run's to read back.
bool StillTheCarve(const std::string& path, const CarvingRun& run) {
  const std::optional<FileIdentity> now = IdentityOfName(path);
  // Path and identity must both match; a name that no longer resolves gives false.
  return now && std::any_of(run.written.begin(), run.written.end(), [&](const WrittenPdfFile& written) {
           return written.path == path && written.identity.SameFileAs(*now);
         });
}

}  // namespace

std::optional<SalvagedCopy> WriteSalvagedCopy(const CheckedPdf& pdf, const CarvingRun& run,
                                              const SalvageLimits& limits) {
  if (!StillTheCarve(pdf.path, run)) return std::nullopt;
  TStrMemoryStream damaged;
  if (!LoadFileToStream(damaged, pdf.path)) return std::nullopt;
  const std::vector<ByteRange> unreadable =
      UnreadableBytes(pdf.unreadable, pdf.runs, run.geometry().bytesPerSector, pdf.bytes);
  std::optional<SalvagedDocument> salvaged = SalvagePdf(damaged.Bytes(), limits, unreadable);
  if (!salvaged) return std::nullopt;

  const std::string path = SalvagedPdfPath(pdf.path);
  TStrMemoryStream copy(std::move(salvaged->bytes));
  // When the copy's path is the source itself, Keep overrules the run's setting, even one that
  // allows replacing.
  const ExistingName existing = IsTheSource(path, run.source) ? ExistingName::Keep : run.existingFiles;
  if (const SavedFile saved = SaveStreamToFile(copy, path, existing); !saved) {
    run.observer.PdfWriteFailed(path, SystemErrorText(saved.error));
    return std::nullopt;
  }
  return SalvagedCopy{path, salvaged->pages, salvaged->pagesTotal};
}

void SalvageInStage(PdfRebuildStage& stage) {
  // Both callbacks use the default limits, and each call starts a new budget.
  stage.SalvageWith([](const CheckedPdf& pdf, const CarvingRun& run) { return WriteSalvagedCopy(pdf, run); },
                    [](ByteView bytes) { return SalvagePdf(bytes).has_value(); });
}

}  // namespace quenrift
