#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <qpdf/QPDF.hh>

#include "salvage/salvage_budget.h"

namespace quenrift {

// The pages a damaged document may still hold, in their order: those of its
// page tree when the tree lists as many as its root counts, otherwise every
// object that calls itself a page, by object number. total: the root's
// count, when the root is left to give it.
struct PageCandidates {
  std::vector<QPDFObjectHandle> pages;
  std::optional<int64_t> total;
};

// Throws SalvageBudgetSpent when the document holds more pages or objects
// than the limits let a salvage look at.
PageCandidates FindPages(QPDF& document, const SalvageLimits& limits);

}  // namespace quenrift
