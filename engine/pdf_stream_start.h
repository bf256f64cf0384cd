#pragma once

#include "source/sector_run.h"
#include "source/source_volume.h"

namespace quenrift {

// True when the bytes right before sector end a PDF stream's dictionary and
// its "stream" keyword: a file that starts there is a stream of a PDF (a JPEG
// image, most often) and belongs to it, not a file of its own.
bool StartsInsidePdfStream(SourceVolume& source, SectorNumber sector);

}  // namespace quenrift
