#include "carvers/ooxml.h"

#include "carvers/zip_walk.h"

namespace quenrift {

void CarveOoxml(CarvingRun& run, int64_t startOffset) { CarveZipRecords(run, startOffset, ZipEntryData::Read); }

}  // namespace quenrift
