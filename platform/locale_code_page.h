#pragma once

#include <cstdint>
#include <string>

namespace quenrift {

// The code page whose language the program speaks: 936 for Simplified Chinese,
// 950 for Traditional Chinese, 437 for everything else. Decided from the
// locale names in LC_ALL, LC_MESSAGES and LANG, the first one set winning.
uint32_t CodePageFromLocaleName(const std::string& localeName);
uint32_t SystemCodePage();

}  // namespace quenrift
