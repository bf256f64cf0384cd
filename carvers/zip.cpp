/*
 * Recognises a ZIP archive by its first four bytes and leaves the carving to the shared ZIP record
 * walk.
 */
#include "carvers/zip.h"

#include "carvers/zip_signatures.h"
#include "carvers/zip_walk.h"
#include "support/endian.h"

namespace quenrift {

Signature MatchZip(const uint8_t* sector) {
  if (ReadLe32(sector) == kLocalFileHeaderSignature) return kTypeZip;
  return std::nullopt;
}

void CarveZip(CarvingRun& run, int64_t startOffset) { CarveZipRecords(run, startOffset, ZipEntryData::ClaimedUnread); }

}  // namespace quenrift
