#pragma once

#include <string>

#include "engine/run_observer.h"
#include "textmodule/text_slots.h"

namespace quenrift {


// The line that follows "Rescued file N" at the end of a run: how many of the
// written PDFs were intact, rebuilt and damaged, and, after a stop, how many
// were left unchecked and how many damaged ones have a salvaged copy, in the
// chosen language.
std::string PdfStateLine(const PdfStateCounts& counts);

}  // namespace quenrift
