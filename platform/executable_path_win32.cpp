#include <windows.h>

#include <vector>

#include "platform/executable_path.h"
#include "platform/wide_text_win32.h"

namespace quenrift {

std::string ExecutablePath() {
  // The longest path Windows takes, in UTF-16 units.
  constexpr DWORD kLongestPath = 32768;
  std::vector<wchar_t> path(kLongestPath);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), kLongestPath);
  if (length == 0 || length >= kLongestPath) return "";
  return Utf8Text(std::wstring_view(path.data(), length));
}

}  // namespace quenrift
