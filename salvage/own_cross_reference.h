#pragma once

#include <cstdint>
#include <vector>

#include "rebuild/pdf_lexer.h"
#include "salvage/salvage_budget.h"

namespace quenrift {

// A document whose end is lost has no trailer and no cross-reference data
// left, and qpdf cannot start from it. Its objects still stand in the bytes,
// each behind its "n g obj" at a line start. They are found here, each
// checked whole as the check of rescued PDFs checks it (the last copy of a
// number counts, as in an update; a number whose last copy is broken is
// lost), and a cross-reference table listing those alone is put after the
// bytes with a trailer naming the last catalogue found, so qpdf reads the
// document as it stands without a repair of its own. Nothing when no object
// is whole. Spends an object visit per object looked at.
std::optional<std::vector<uint8_t>> WithOwnCrossReference(ByteView file, SalvageBudget& budget);

}  // namespace quenrift
