#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// What the ZIP record walk does with the bytes of a record past its header.
enum class ZipEntryData {
  ClaimedUnread,  // whole sectors of a long record are claimed without reading
  Read,           // every byte passes through the buffer
};

// Follows a ZIP archive from the local file header at startOffset through its
// local file headers, central directory headers and end of central directory
// record, and keeps the claims only when the end record's comment is reached.
// The data of an entry streamed with a data descriptor is read through to it.
void CarveZipRecords(CarvingRun& run, int64_t startOffset, ZipEntryData entryData);

}  // namespace quenrift
