#pragma once

#include <memory>
#include <string>

namespace quenrift {

// A shared object opened with dlopen (a DLL with LoadLibrary) and unloaded
// when this goes.
class SharedLibrary {
 public:
  // Every symbol is bound at once and kept private to the library, so a
  // missing dependency fails here rather than at some later call. On failure
  // the result is not open and error holds the loader's message.
  static SharedLibrary Open(const std::string& path, std::string& error);

  explicit operator bool() const { return handle_ != nullptr; }
  // The address of an exported symbol, or nullptr when there is none.
  void* Symbol(const char* name) const;

 private:
  struct Closer {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, Closer> handle_;
};

}  // namespace quenrift
