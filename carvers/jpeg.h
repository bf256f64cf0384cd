#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

// kTypeJpegApp when the sector starts with a JPEG's start-of-image marker and
// an APP0 or APP1 marker, kTypeJpegOther when another marker follows it.
Signature MatchJpeg(const uint8_t* sector);

// Follows a JPEG from its start-of-image marker through its marker segments
// and entropy-coded data to the end-of-image marker, and claims its sectors.
// Serves both the JFIF/Exif hits and those whose first marker is another one.
void CarveJpeg(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
