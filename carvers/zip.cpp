#include "carvers/zip.h"

#include "carvers/zip_walk.h"

namespace quenrift {

void CarveZip(CarvingRun& run, int64_t startOffset) { CarveZipRecords(run, startOffset, ZipEntryData::ClaimedUnread); }

}  // namespace quenrift
