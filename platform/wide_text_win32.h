#pragma once

#include <string>
#include <string_view>

namespace quenrift {

// The program keeps text in UTF-8; Windows takes names in UTF-16 at its wide
// (W) functions. Bytes that are not UTF-8 become U+FFFD on the way over.
std::wstring WideText(std::string_view utf8);
std::string Utf8Text(std::wstring_view wide);

}  // namespace quenrift
