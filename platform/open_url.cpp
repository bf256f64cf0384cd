#include "platform/open_url.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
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
  std::string program = opener;
  std::string argument = address;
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

}  // namespace quenrift
