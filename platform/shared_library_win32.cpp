#include <windows.h>

#include "platform/shared_library.h"
#include "platform/wide_text_win32.h"

namespace quenrift {

SharedLibrary SharedLibrary::Open(const std::string& path, std::string& error) {
  SharedLibrary library;
  // Windows binds every import when it loads a DLL; what the DLL needs is
  // looked for beside it first.
  library.handle_.reset(LoadLibraryExW(WideText(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library.handle_) error = "the system loader refused it (Windows error " + std::to_string(GetLastError()) + ")";
  return library;
}

void* SharedLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_.get()), name));
}

void SharedLibrary::Closer::operator()(void* handle) const { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace quenrift
