#include "platform/program_arguments.h"

namespace quenrift {

// Arguments arrive as the bytes the shell passed, UTF-8 on the systems here.
std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace quenrift
