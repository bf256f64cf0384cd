#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenrift {

// The lines of a journal file and its parts, read strictly: each line ends
// with '\n', words are split by one space, numbers are plain decimal.
class JournalLines {
 public:
  explicit JournalLines(std::string_view text) : rest_(text) {}

  // The next line's words, at most most of them, the last holding the rest
  // of the line; nothing at the end of the text or when the line is not
  // ended.
  std::optional<std::vector<std::string_view>> Next(size_t most);
  bool Done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// A number of 0 or more in plain decimal, at most 18 digits.
std::optional<int64_t> PlainNumber(std::string_view word);

// A SHA-256 in lower-case hexadecimal.
bool IsDigestText(std::string_view word);

}  // namespace quenrift
