#pragma once

#include <cstdint>

#include "engine/claim_map.h"
#include "rebuild/medium_reader.h"
#include "rebuild/object_index.h"
#include "rebuild/pdf_headers.h"
#include "rebuild/pdf_security.h"
#include "rebuild/section_cache.h"

namespace quenrift {

// What the rebuild of one PDF starts from.
struct RebuildContext {
  const ObjectIndex& index;
  MediumReader& reader;
  ClusterGrid grid;
  int64_t header = 0;  // medium position of "%PDF-"
  int64_t windowFirst = 0;
  int64_t windowLast = 0;
  const PdfHeaders& headers;  // where the run's PDFs start
  SectionCache& sections;     // the sections read from the medium so far
  const ClaimMap& claims;     // sectors of other files, which the rebuild never uses
  const PdfPasswords* passwords = nullptr;  // the user's, tried after the empty one
  const PdfSecurity* security = nullptr;    // how the document's streams are read, once known

  // True when another PDF of the run starts at position.
  bool IsOtherHeader(int64_t position) const { return headers.IsOther(position, header, windowFirst, windowLast); }
};

}  // namespace quenrift
