/*
 * Takes journal text apart as views into the caller's text, which must outlive them, and turns
 * down malformed words.
 */
#include "cli/journal_lines.h"

#include <algorithm>
#include <charconv>

namespace quenrift {

std::optional<std::vector<std::string_view>> JournalLines::Next(size_t most) {
  const size_t end = rest_.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = rest_.substr(0, end);
  rest_.remove_prefix(end + 1);
  std::vector<std::string_view> words;
  // Stops one short of most, so the last word keeps its spaces: with most at 3, "pdf 12 my file"
  // gives "pdf", "12" and "my file".
  while (words.size() + 1 < most) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) break;
    words.push_back(line.substr(0, space));
    line.remove_prefix(space + 1);
  }
  words.push_back(line);
  return words;
}

std::optional<int64_t> PlainNumber(std::string_view word) {
  // Eighteen digits fit an int64_t, so from_chars below cannot overflow.
  if (word.empty() || word.size() > 18 ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int64_t value = 0;
  std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

bool IsDigestText(std::string_view word) {
  return word.size() == 64 &&
         std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace quenrift
