#pragma once

#include <cstdint>
#include <vector>

#include "helpers/scratch_dir.h"

namespace quenrift {

// A real PDF of photos (JPEGs made with convert, put in a PDF by img2pdf as
// DCT streams) with a comment line after its header, its table's offsets moved
// along, that starts the first image's data at a multiple of 512 bytes: where
// a carver of JPEGs would see a file of its own. seed varies the photos.
std::vector<uint8_t> MakePhotoPdfWithSectorAlignedImage(const ScratchDir& dir, uint32_t seed, int photos);

}  // namespace quenrift
