#pragma once

#include <string>

namespace quenrift {

// The name of the branding file beside the executable.
inline constexpr char kBrandingFileName[] = "Quenrift.dll";

// What the branding file tells: the name in the window caption, the status
// bar's text and web address.
struct BrandingValues {
  std::string productName;
  std::string statusText;
  std::string webAddress;
};

// Reads the branding file: one zlib stream of zero-terminated strings whose
// 66th holds at least four lines (product name, an unused line, status text,
// web address). False, leaving values alone, when the file is missing,
// unreadable, damaged or has too few lines.
bool ReadBrandingFile(const std::string& path, BrandingValues& values);

}  // namespace quenrift
