#include "salvage/page_candidates.h"

#include <exception>

namespace quenrift {
namespace {

std::optional<int64_t> CountAtRoot(QPDF& document) {
  try {
    QPDFObjectHandle count = document.getRoot().getKey("/Pages").getKey("/Count");
    if (count.isInteger() && count.getIntValue() >= 0) return count.getIntValue();
  } catch (const std::exception&) {
    // No catalogue or no tree: the count is not known.
  }
  return std::nullopt;
}

// The pages of the tree, when it reads and lists them all.
std::optional<std::vector<QPDFObjectHandle>> TreePages(QPDF& document, std::optional<int64_t> total) {
  if (!total || *total == 0) return std::nullopt;
  try {
    std::vector<QPDFObjectHandle> pages = document.getAllPages();
    if (static_cast<int64_t>(pages.size()) == *total) return pages;
  } catch (const std::exception&) {
    // A tree qpdf cannot walk: the pages are looked for among all objects.
  }
  return std::nullopt;
}

std::vector<QPDFObjectHandle> PagesAmongObjects(QPDF& document, const SalvageLimits& limits) {
  if (static_cast<int64_t>(document.getObjectCount()) > limits.objectVisits) throw SalvageBudgetSpent();
  std::vector<QPDFObjectHandle> pages;
  for (QPDFObjectHandle& object : document.getAllObjects()) {
    if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page")) pages.push_back(object);
  }
  return pages;
}

}  // namespace

PageCandidates FindPages(QPDF& document, const SalvageLimits& limits) {
  PageCandidates found;
  found.total = CountAtRoot(document);
  if (std::optional<std::vector<QPDFObjectHandle>> tree = TreePages(document, found.total)) {
    found.pages = std::move(*tree);
  } else {
    found.pages = PagesAmongObjects(document, limits);
  }
  if (static_cast<int64_t>(found.pages.size()) > limits.pages) throw SalvageBudgetSpent();
  return found;
}

}  // namespace quenrift
