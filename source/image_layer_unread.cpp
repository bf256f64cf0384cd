#include "source/image_layer.h"

namespace quenrift {

// Built without The Sleuth Kit's library: only plain images and devices are read.
LayeredImage OpenThroughImageLayer(const std::string& path, ImageContainer) {
  LayeredImage layered;
  layered.error = path + ": E01, AFF, VMDK, VHD and split images cannot be read by this build";
  return layered;
}

}  // namespace quenrift
