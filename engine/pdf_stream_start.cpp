#include "engine/pdf_stream_start.h"

#include <array>
#include <string_view>

namespace quenrift {
namespace {

// Enough for the keyword, its line end and the white space a writer puts
// between the dictionary and the keyword.
constexpr int32_t kLookBack = 32;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0'; }

}  // namespace

bool StartsInsidePdfStream(SourceVolume& source, SectorNumber sector) {
  const int64_t offset = sector * source.activeGeometry.bytesPerSector;
  if (offset < kLookBack) return false;
  std::array<char, kLookBack> before{};
  if (source.ReadWindowed(reinterpret_cast<uint8_t*>(before.data()), kLookBack, offset - kLookBack) != 0) return false;
  std::string_view text(before.data(), before.size());
  // The keyword ends with CR LF or LF, as a stream's data must follow it.
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with("\n")) {
    text.remove_suffix(1);
  } else {
    return false;
  }
  if (!text.ends_with("stream")) return false;
  text.remove_suffix(6);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text.ends_with(">>");
}

}  // namespace quenrift
