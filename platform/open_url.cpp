#include "platform/open_url.h"

#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>

extern char** environ;

namespace quenrift {
namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char expected, char c) { return std::tolower(static_cast<unsigned char>(c)) == expected; });
}

// Starts the opener directly (no shell in between) with one argument, and
// does not wait for it.
bool StartOpener(const std::string& opener, const std::string& url) {
  std::string program = opener;
  std::string argument = url;
  char* const arguments[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return false;
  // The opener may keep running as the browser; it is reaped on the side so
  // that neither a zombie stays behind nor the window waits for it.
  std::thread([child] {
    int status = 0;
    ::waitpid(child, &status, 0);
  }).detach();
  return true;
}

// ASCII only, whatever the locale thinks of bytes above 127.
bool IsUnreservedInPath(unsigned char byte) {
  const bool letterOrDigit = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
  return letterOrDigit || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
}

}  // namespace

bool IsWebAddress(const std::string& address) {
  size_t schemeLength = 0;
  if (StartsWithNoCase(address, "http://")) schemeLength = 7;
  if (StartsWithNoCase(address, "https://")) schemeLength = 8;
  if (schemeLength == 0 || address.size() == schemeLength) return false;
  return std::none_of(address.begin(), address.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isspace(byte) || std::iscntrl(byte);
  });
}

bool OpenWebAddress(const std::string& address, const std::string& opener) {
  if (!IsWebAddress(address)) return false;
  return StartOpener(opener, address);
}

std::string FileUrl(const std::string& absolutePath) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : absolutePath) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreservedInPath(byte)) {
      url += c;
    } else {
      url += '%';
      url += kHexDigits[byte >> 4];
      url += kHexDigits[byte & 0x0F];
    }
  }
  return url;
}

bool OpenFolder(const std::string& folder, const std::string& opener) {
  std::array<char, PATH_MAX> resolved{};
  if (::realpath(folder.c_str(), resolved.data()) == nullptr) return false;
  struct stat status {};
  if (::stat(resolved.data(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  return StartOpener(opener, FileUrl(resolved.data()));
}

}  // namespace quenrift
