#pragma once

#include <string>

#include "platform/volume.h"

namespace quenrift {

// What an image file holds: its own bytes (a plain image, read by our own
// reader), or a container that the library's image layer decodes.
enum class ImageContainer {
  Plain,
  Ewf,       // Expert Witness (E01, with its segments E02, ...)
  Aff,       // Advanced Forensics Format
  Vmdk,      // a VMware disk: its sparse extent or its text descriptor
  Vhd,       // a Virtual PC disk, fixed or dynamic
  SplitRaw,  // name.001 with name.002 beside it: one raw image in numbered pieces
};

// Decided by the signatures at the file's start (a VHD's footer at its end)
// and, for a split raw image, by the name and the next piece beside it.
ImageContainer ContainerOfImage(const std::string& path, Volume& file);

}  // namespace quenrift
