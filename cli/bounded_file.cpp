/*
 * Reads a file whole into a string, within a size limit.
 */
#include "cli/bounded_file.h"

#include "support/new_file_stream.h"

namespace quenrift {

std::optional<std::string> ReadFileUpTo(const std::string& path, int64_t limit) {
  TNewFileStream file(path, kFileModeReadShareRead);
  if (!file.IsOpen()) return std::nullopt;
  const int64_t size = file.GetSize64();
  if (size < 0 || size > limit) return std::nullopt;
  std::string text(static_cast<size_t>(size), '\0');
  // A short read gives nothing, rather than a text still padded with zero bytes.
  if (file.Read(text.data(), size) != size) return std::nullopt;
  return text;
}

}  // namespace quenrift
