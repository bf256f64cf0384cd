#pragma once

#include <cstdint>
#include <string>

#include "engine/carving_run.h"

namespace quenrift {

// Follows a PDF from its first sector through the sectors no other file owns
// to its final trailer, and writes it into the run's target folder.
void CarvePdf(CarvingRun& run, int64_t startOffset);

// "TEST_" + seven base-36 digits of startOffset / 512 + ".PDF".
std::string PdfFileName(int64_t startOffset);

}  // namespace quenrift
