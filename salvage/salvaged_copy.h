#pragma once

#include <optional>

#include "engine/carving_run.h"
#include "salvage/salvage_budget.h"

namespace quenrift {

// Reads back a PDF that stayed damaged and, when some of its pages check out,
// writes them as a new document beside it (SalvagedPdfPath), created new as
// every file of the run is (an earlier one is replaced only when the run may
// replace earlier results). Nothing when no page was left or the copy could
// not be written; the front end hears of a failed write.
std::optional<SalvagedCopy> WriteSalvagedCopy(const CheckedPdf& pdf, const CarvingRun& run,
                                              const SalvageLimits& limits = {});

}  // namespace quenrift
