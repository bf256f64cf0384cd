#pragma once

#include <optional>

#include "engine/carving_run.h"
#include "rebuild/pdf_rebuild_stage.h"
#include "salvage/salvage_budget.h"

namespace quenrift {

// Reads back a PDF that stayed damaged and, when some of its pages check out,
// writes them as a new document beside it (SalvagedPdfPath), created new as
// every file of the run is (an earlier one is replaced only when the run may
// replace earlier results). Nothing when no page was left or the copy could
// not be written; the front end hears of a failed write.
std::optional<SalvagedCopy> WriteSalvagedCopy(const CheckedPdf& pdf, const CarvingRun& run,
                                              const SalvageLimits& limits = {});

// Has the stage write a salvaged copy beside every PDF that stays damaged,
// and keep a document whose end was found nowhere when pages of it can be
// salvaged.
void SalvageInStage(PdfRebuildStage& stage);

}  // namespace quenrift
