#include "shell/branding_file.h"

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "support/file_streams.h"
#include "support/zlib_component.h"

namespace quenrift {
namespace {

constexpr int kSkippedStrings = 65;
constexpr size_t kBrandingLines = 4;

// The string at the position up to the next zero byte (or the end), and the
// position past that zero byte. At or after the end: empty, position kept.
std::string ReadZeroTerminated(const std::vector<uint8_t>& bytes, size_t& position) {
  if (position >= bytes.size()) return "";
  const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(position);
  const auto zero = std::find(start, bytes.end(), uint8_t{0});
  std::string text(start, zero);
  position = zero == bytes.end() ? bytes.size() : static_cast<size_t>(zero - bytes.begin()) + 1;
  return text;
}

// Lines end with CR, LF or CR LF; a line end at the very end opens no new line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// Spaces and control characters around a value are not part of it.
std::string Trim(const std::string& text) {
  const auto isKept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  const auto first = std::find_if(text.begin(), text.end(), isKept);
  const auto last = std::find_if(text.rbegin(), text.rend(), isKept).base();
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace

bool ReadBrandingFile(const std::string& path, BrandingValues& values) {
  if (!FileExists(path)) return false;
  TStrMemoryStream loaded;
  if (!LoadFileToStream(loaded, path)) return false;
  TZLB zlib;
  try {
    zlib.DecompressToStream(loaded.Bytes().data(), loaded.Bytes().size());
  } catch (const EZlibError&) {
    // A damaged file is refused like a missing one, so that the program can
    // say which file is at fault instead of ending without a word.
    return false;
  }
  const std::vector<uint8_t>& inflated = zlib.Output().Bytes();
  size_t position = 0;
  for (int skipped = 0; skipped < kSkippedStrings; ++skipped) ReadZeroTerminated(inflated, position);
  const std::vector<std::string> lines = SplitLines(ReadZeroTerminated(inflated, position));
  if (lines.size() < kBrandingLines) return false;
  values.productName = Trim(lines[0]);
  values.statusText = Trim(lines[2]);
  values.webAddress = Trim(lines[3]);
  return true;
}

}  // namespace quenrift
