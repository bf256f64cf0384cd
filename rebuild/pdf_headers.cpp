/*
 * Tells which known PDF starts could be confused with a given one, by position or by first sector.
 * The constructor sorts both position lists, which the binary searches rely on, and reads each
 * header's first sector once to group headers by its hash. OthersStartingAs looks up one such
 * group and passes it through IsOther, which applies the window to positions that are only
 * indexed.
 */
#include "rebuild/pdf_headers.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace quenrift {
namespace {

void SortUnique(std::vector<int64_t>& positions) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
}

}  // namespace

PdfHeaders::PdfHeaders(MediumReader& reader, std::vector<int64_t> written, std::vector<int64_t> indexed)
    : written_(std::move(written)), indexed_(std::move(indexed)) {
  SortUnique(written_);
  SortUnique(indexed_);
  std::vector<int64_t> all = written_;
  all.insert(all.end(), indexed_.begin(), indexed_.end());
  SortUnique(all);
  // A header whose sector cannot be read in full gets no key, so only a request with a short
  // firstSector can return it.
  for (int64_t header : all) {
    const std::vector<uint8_t> sector = reader.Read(header, kKeyBytes);
    if (static_cast<int64_t>(sector.size()) == kKeyBytes) byFirstSector_[KeyOf(sector)].push_back(header);
  }
}

// Reads kKeyBytes whatever the view's length, so callers check the size first.
uint64_t PdfHeaders::KeyOf(ByteView firstSector) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(firstSector.data()),
                                                        static_cast<size_t>(kKeyBytes)));
}

bool PdfHeaders::IsOther(int64_t position, int64_t header, int64_t windowFirst, int64_t windowLast) const {
  if (position == header) return false;
  if (std::binary_search(written_.begin(), written_.end(), position)) return true;
  return position >= windowFirst && position < windowLast &&
         std::binary_search(indexed_.begin(), indexed_.end(), position);
}

std::vector<int64_t> PdfHeaders::OthersStartingAs(ByteView firstSector, int64_t header, int64_t windowFirst,
                                                  int64_t windowLast) const {
  std::vector<int64_t> found;
  auto take = [&](int64_t other) {
    if (IsOther(other, header, windowFirst, windowLast)) found.push_back(other);
  };
  if (static_cast<int64_t>(firstSector.size()) < kKeyBytes) {
    std::for_each(written_.begin(), written_.end(), take);
    // A position in both lists was already offered above; skipping it keeps the result free of
    // duplicates.
    for (int64_t other : indexed_) {
      if (!std::binary_search(written_.begin(), written_.end(), other)) take(other);
    }
    return found;
  }
  const auto bucket = byFirstSector_.find(KeyOf(firstSector));
  if (bucket != byFirstSector_.end()) std::for_each(bucket->second.begin(), bucket->second.end(), take);
  return found;
}

}  // namespace quenrift
