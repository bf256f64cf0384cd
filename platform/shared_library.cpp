/*
 * Loads shared objects through the dlopen family, with the handle owned by the returned object.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace quenrift {

SharedLibrary SharedLibrary::Open(const std::string& path, std::string& error) {
  SharedLibrary library;
  library.handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library.handle_) {
    // dlerror may return null, from which no std::string can be made.
    const char* message = dlerror();
    error = message != nullptr ? message : "the system loader gave no reason";
  }
  return library;
}

void* SharedLibrary::Symbol(const char* name) const { return dlsym(handle_.get(), name); }

void SharedLibrary::Closer::operator()(void* handle) const { dlclose(handle); }

}  // namespace quenrift
