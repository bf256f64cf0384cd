/*
 * Picks a code page by exact match on the language and territory of a locale name.
 */
#include "platform/locale_code_page.h"

#include <cstdlib>

namespace quenrift {

uint32_t CodePageFromLocaleName(const std::string& localeName) {
  // "zh_CN.UTF-8", "zh_TW@variant": only language and territory count.
  const std::string territory = localeName.substr(0, localeName.find_first_of(".@"));
  // "zh_CN.UTF-8" is cut to "zh_CN" and gives 936; a bare "zh" gives 437.
  if (territory == "zh_CN" || territory == "zh_SG") return 936;
  if (territory == "zh_TW" || territory == "zh_HK" || territory == "zh_MO") return 950;
  return 437;
}

uint32_t SystemCodePage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset, but LC_ALL=C ends the search with 437 whatever LANG says.
    if (value != nullptr && *value != '\0') return CodePageFromLocaleName(value);
  }
  return 437;
}

}  // namespace quenrift
