#pragma once

#include <memory>
#include <string>

#include "shell/form1.h"

namespace quenrift {

// The program's start before its window shows: the main window and the two
// progress dialogs with the texts of the chosen language, then the branding
// file exeDir + "Quenrift.dll". Without a valid branding file text slot 34 is
// shown in a plain dialog and nothing is returned: the program then ends
// without ever showing its window.
std::unique_ptr<TForm1> StartUp(const std::string& exeDir, WindowPrompter& prompter, ShellServices& services);

}  // namespace quenrift
