#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/terminal.h"

namespace quenrift {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// The console shows its own code page otherwise (437, 936, 950), in which the
// catalogue's UTF-8 texts would come out garbled.
void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace quenrift
