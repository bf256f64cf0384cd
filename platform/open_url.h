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

// The file:// URL of an absolute path, every byte outside the unreserved
// characters and "/" percent-encoded, so that no opener reads a "#", "?" or
// space in a folder's name as part of the URL's syntax.
std::string FileUrl(const std::string& absolutePath);

// Shows a folder in the desktop's file manager: the opener gets the file://
// URL of the folder, resolved to its real path, and nothing else. Refused
// (false, nothing started) when folder is not an existing directory.
bool OpenFolder(const std::string& folder, const std::string& opener = "xdg-open");

}  // namespace quenrift
