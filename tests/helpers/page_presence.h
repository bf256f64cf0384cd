#pragma once

#include <cstdint>
#include <vector>

namespace quenrift {

// A stretch of a document's bytes that was overwritten.
struct LostBytes {
  int64_t first = 0;
  int64_t end = 0;
};

// The pages of a whole document that lost stretches leave whole, counted from
// the original with qpdf: the page object (or the object stream holding it),
// its content streams and every object it reaches (its parent aside) lie
// clear of every lost stretch, as the original's cross-reference data places
// them. Page indices from 0, in page order.
std::vector<int> PagesClearOf(const std::vector<uint8_t>& pdf, const std::vector<LostBytes>& lost);

// Where the object stream holding a page's dictionary begins.
int64_t ObjectStreamOfPage(const std::vector<uint8_t>& pdf, int page);

}  // namespace quenrift
