#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/claim_map.h"
#include "rebuild/medium_reader.h"
#include "rebuild/object_index.h"
#include "rebuild/pdf_headers.h"
#include "rebuild/rebuild_context.h"
#include "rebuild/section_cache.h"
#include "source/source_volume.h"

namespace quenrift {

// A medium in memory of 512-byte sectors filled with stale random bytes, on
// which files are placed at given sectors, then indexed as a run indexes it:
// the context a rebuild starts from, its window the whole medium.
class RebuildMedium {
 public:
  RebuildMedium(SectorNumber sectors, uint32_t sectorsPerCluster);

  // Copies bytes to the medium from the given sector on; before Context.
  void Place(SectorNumber sector, const std::vector<uint8_t>& bytes);
  // Sectors other files hold; the rebuild never takes them.
  ClaimMap& claims() { return claims_; }
  int64_t unit() const { return unit_; }

  // Indexes the medium as placed (once) and gives the context of the PDF
  // whose header lies at headerSector.
  RebuildContext Context(SectorNumber headerSector);

 private:
  int64_t unit_;
  std::vector<uint8_t> bytes_;
  ClaimMap claims_;
  SourceVolume source_;
  std::unique_ptr<MediumReader> reader_;
  ObjectIndex index_;
  std::optional<PdfHeaders> headers_;
  SectionCache sections_;
};

// The medium position of the last "startxref" of a PDF placed at sector.
int64_t LastTrailerOf(const std::vector<uint8_t>& pdf, SectorNumber sector);

}  // namespace quenrift
