/*
 * Converts through std::u8string, which std::filesystem reads as UTF-8 whatever the system's code
 * page.
 */
#include "platform/utf8_path.h"

namespace quenrift {

std::filesystem::path PathOfUtf8(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

std::string Utf8OfPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace quenrift
