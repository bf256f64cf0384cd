#pragma once

#include <string>
#include <vector>

namespace quenrift {

// The arguments the program was started with, its own name left out, in
// UTF-8 whatever the system's code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace quenrift
