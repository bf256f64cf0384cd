#pragma once

#include <string>

namespace quenrift {

// An http:// or https:// address with something after the scheme and no
// spaces or control characters: the only kind the program hands to a browser.
bool IsWebAddress(const std::string& address);

// Hands a web address to the desktop's URL opener, started directly (no shell
// in between) and not waited for. Anything that is not a web address is
// refused. True when the opener was started.
bool OpenWebAddress(const std::string& address, const std::string& opener = "xdg-open");

}  // namespace quenrift
