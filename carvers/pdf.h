#pragma once

#include <cstdint>
#include <string>

#include "carvers/rescued_pdf_names.h"
#include "engine/carving_run.h"

namespace quenrift {

// Follows a PDF from its first sector through the sectors no other file owns
// to its final trailer, and writes it into the run's target folder.
void CarvePdf(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
