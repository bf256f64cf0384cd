#include "salvage/salvaged_copy.h"

#include <utility>

#include "carvers/rescued_pdf_names.h"
#include "salvage/pdf_salvage.h"
#include "source/source_device.h"
#include "support/file_streams.h"

namespace quenrift {

std::optional<SalvagedCopy> WriteSalvagedCopy(const CheckedPdf& pdf, const CarvingRun& run,
                                              const SalvageLimits& limits) {
  TStrMemoryStream damaged;
  if (!LoadFileToStream(damaged, pdf.path)) return std::nullopt;
  std::optional<SalvagedDocument> salvaged = SalvagePdf(damaged.Bytes(), limits);
  if (!salvaged) return std::nullopt;

  const std::string path = SalvagedPdfPath(pdf.path);
  TStrMemoryStream copy(std::move(salvaged->bytes));
  const ExistingName existing = IsTheSource(path, run.source) ? ExistingName::Keep : run.existingFiles;
  if (!SaveStreamToFile(copy, path, existing)) {
    run.observer.PdfWriteFailed(path);
    return std::nullopt;
  }
  return SalvagedCopy{path, salvaged->pages, salvaged->pagesTotal};
}

}  // namespace quenrift
