/*
 * Parses a sector number strictly: from_chars stops at the first foreign character, so "12a" fails
 * the stop test.
 */
#include "source/sector_number_text.h"

#include <charconv>

namespace quenrift {

std::optional<SectorNumber> ParseSectorNumber(const std::string& text) {
  SectorNumber value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace quenrift
