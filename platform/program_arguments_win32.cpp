#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "platform/program_arguments.h"
#include "platform/wide_text_win32.h"

namespace quenrift {

// argv holds the arguments in the ANSI code page, which loses every character
// outside it; the command line in UTF-16 keeps them all.
std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i) arguments.push_back(Utf8Text(wide.get()[i]));
  return arguments;
}

}  // namespace quenrift
