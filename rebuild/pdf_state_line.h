#pragma once

#include <string>

#include "engine/run_observer.h"

namespace quenrift {

// The catalogue's prefixes for the counts of checked PDFs.
inline constexpr int kTextIntact = 71;
inline constexpr int kTextRebuilt = 72;
inline constexpr int kTextDamaged = 73;
inline constexpr int kTextUnchecked = 58;
inline constexpr int kTextSalvaged = 10;
// The line that says a run was stopped before its end.
inline constexpr int kTextStoppedBeforeTheEnd = 59;

// The line that follows "Rescued file N" at the end of a run: how many of the
// written PDFs were intact, rebuilt and damaged, and, after a stop, how many
// were left unchecked and how many damaged ones have a salvaged copy, in the
// chosen language.
std::string PdfStateLine(const PdfStateCounts& counts);

}  // namespace quenrift
