/*
 * Turns the compressed module image into a loaded library with a filled catalogue, in steps that
 * each need the one before: inflate, check the length, place in memory, open by descriptor path,
 * bind, initialise, ask. A failed check ends the load with an empty result and a reason in error;
 * a half-filled TextModule then releases what it holds as it goes out of scope.
 */
#include "textmodule/text_module.h"

#include "platform/memory_file.h"
#include "support/zlib_component.h"
#include "textmodule/face_entry_points.h"
#include "textmodule/module_image_check.h"

namespace quenrift {

std::optional<TextModule> TextModule::Load(std::span<const uint8_t> compressedImage, const std::string& programPath,
                                           std::string& error) {
  TZLB inflater;
  try {
    inflater.DecompressToStream(compressedImage.data(), compressedImage.size());
  } catch (const EZlibError& zlibError) {
    error = std::string("the text module is damaged: ") + zlibError.what();
    return std::nullopt;
  }

  const std::vector<uint8_t>& image = inflater.Output().Bytes();
  if (ImageIsCutShort(image)) {
    error = "the text module is cut short";
    return std::nullopt;
  }

  TextModule module;
  std::string reason;
  module.image_ = CreateSealedMemoryFile("quenrift-text-module", image, reason);
  if (!module.image_) {
    error = "the text module cannot be placed in memory: " + reason;
    return std::nullopt;
  }
  module.library_ = SharedLibrary::Open(DescriptorPath(module.image_.get()), reason);
  if (!module.library_) {
    error = "the text module cannot be loaded: " + reason;
    return std::nullopt;
  }

  // Both entry points are bound before either is called.
  const auto initFace = reinterpret_cast<InitFaceEntry>(module.library_.Symbol(kInitFaceName));
  const auto getFace = reinterpret_cast<GetFaceEntry>(module.library_.Symbol(kGetFaceName));
  // When both are missing, only dllInitFace is named.
  if (initFace == nullptr || getFace == nullptr) {
    error = std::string("the text module lacks the entry point ") + (initFace == nullptr ? kInitFaceName : kGetFaceName);
    return std::nullopt;
  }
  // The language has to be chosen before the table is asked for; getFace would otherwise return
  // English whatever the system's locale.
  initFace(programPath.c_str());
  getFace(&module.catalogue_.slots, &module.catalogue_.fontName);
  if (module.catalogue_.slots == nullptr || module.catalogue_.fontName == nullptr) {
    error = "the text module gave no text catalogue";
    return std::nullopt;
  }
  return module;
}

}  // namespace quenrift
