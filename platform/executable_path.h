#pragma once

#include <string>

namespace quenrift {

// The full path of the running program, or "" when the system will not say.
std::string ExecutablePath();

}  // namespace quenrift
