/*
 * Decodes octal escapes in mount text and finds the device name behind a mount source.
 */
#include "platform/mount_source.h"

#include <filesystem>

namespace quenrift {

std::string DecodeMountEscapes(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto isOctal = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
    // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space; a backslash without three octal digits after
    // it is kept.
    if (text[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
      decoded += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::string DeviceNameOfMountSource(const std::string& source, const std::string& devFolder) {
  // The added slash keeps "/dev" from matching "/device/x".
  if (!source.starts_with(devFolder + "/")) return "";
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(source, error);
  // A link yields its target's name; if resolving fails, the last part of source is used.
  return (error ? std::filesystem::path(source) : resolved).filename().string();
}

}  // namespace quenrift
