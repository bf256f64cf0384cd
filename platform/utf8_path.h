#pragma once

#include <filesystem>
#include <string>

namespace quenrift {

// The program's paths are UTF-8. std::filesystem reads a plain std::string in
// the system's narrow encoding, which on Windows is a code page that loses
// most characters; these go through UTF-8 on every system.
std::filesystem::path PathOfUtf8(const std::string& utf8);
std::string Utf8OfPath(const std::filesystem::path& path);

}  // namespace quenrift
