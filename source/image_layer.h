#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/volume.h"
#include "source/image_container.h"

namespace quenrift {

// An image opened through The Sleuth Kit's image layer: an E01 and its
// segments, AFF, VMDK, VHD, or a raw image split into numbered files.
struct LayeredImage {
  std::unique_ptr<Volume> volume;  // null when the layer could not open it
  std::vector<std::string> files;  // every file the layer reads the image from
  uint32_t bytesPerSector = 0;     // as the container records it
  std::string error;               // why it could not be opened
};

// Opens the image at path as the container it was found to be (never Plain).
LayeredImage OpenThroughImageLayer(const std::string& path, ImageContainer container);

}  // namespace quenrift
