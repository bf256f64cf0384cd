#include "carvers/ooxml.h"

#include "carvers/signature_bytes.h"
#include "carvers/zip_signatures.h"
#include "carvers/zip_walk.h"
#include "support/endian.h"

namespace quenrift {

// The name of the first entry follows its 30-byte local file header.
Signature MatchOoxml(const uint8_t* sector) {
  if (ReadLe32(sector) == kLocalFileHeaderSignature && HasText(sector, 30, "[Content_Types].xml")) return kTypeOoxml;
  return std::nullopt;
}

void CarveOoxml(CarvingRun& run, int64_t startOffset) { CarveZipRecords(run, startOffset, ZipEntryData::Read); }

}  // namespace quenrift
