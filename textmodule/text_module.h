#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/shared_library.h"
#include "platform/unique_fd.h"
#include "textmodule/text_catalogue.h"

namespace quenrift {

// The text module loaded from memory and initialised. Letting it go unloads
// the module; its catalogue must not be used after that.
class TextModule {
 public:
  // Inflates the zlib-compressed module image, places it in a memory-only
  // file, opens it from there, binds dllInitFace and dllGetFace by name and
  // asks for the catalogue. Nothing is written to disk. On failure the result
  // is empty and error is one line saying what went wrong.
  static std::optional<TextModule> Load(std::span<const uint8_t> compressedImage, const std::string& programPath,
                                        std::string& error);

  const TextCatalogue& catalogue() const { return catalogue_; }

 private:
  TextModule() = default;

  // The image stays open for as long as the module is loaded: that keeps the
  // /proc/self/fd/N name it was opened by from naming another module meanwhile.
  // Declared first so that the library is closed before the image.
  UniqueFd image_;
  SharedLibrary library_;
  TextCatalogue catalogue_;
};

}  // namespace quenrift
