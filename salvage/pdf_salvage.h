#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/run_observer.h"
#include "rebuild/pdf_lexer.h"
#include "salvage/salvage_budget.h"

namespace quenrift {

// A new document made of what of a damaged one checks out.
struct SalvagedDocument {
  std::vector<uint8_t> bytes;
  int64_t pages = 0;                  // pages kept
  std::optional<int64_t> pagesTotal;  // pages the damaged document had, when its page tree still told
};

// Reads a damaged document with qpdf and writes a new one of the pages whose
// objects are all present and sound (see ObjectSoundness, told where the
// check of rescued PDFs finds the document wrong first and which bytes are
// zeros for unreadable sectors), under a fresh catalogue and
// page tree, with a fresh cross-reference table and trailer, and the
// document information when it is sound. Nothing when no page is left, when
// qpdf cannot read the document at all, or when the work would go beyond
// limits; every fault of qpdf is caught here.
std::optional<SalvagedDocument> SalvagePdf(ByteView file, const SalvageLimits& limits = {},
                                           const std::vector<ByteRange>& unreadable = {});

}  // namespace quenrift
