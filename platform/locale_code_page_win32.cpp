#include <windows.h>

#include "platform/locale_code_page.h"

namespace quenrift {

// The console's code page says which language the user reads: 936 on
// Simplified Chinese systems, 950 on Traditional Chinese ones.
uint32_t SystemCodePage() {
  const UINT codePage = GetOEMCP();
  return codePage == 936 || codePage == 950 ? codePage : 437;
}

}  // namespace quenrift
