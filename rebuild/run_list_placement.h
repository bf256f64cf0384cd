#pragma once

#include <functional>
#include <optional>

#include "engine/claim_map.h"
#include "rebuild/medium_reader.h"
#include "rebuild/pdf_check.h"
#include "rebuild/pdf_rebuilder.h"
#include "source/file_system_map.h"

namespace quenrift {

// The document that a deleted entry's runs give, when it passes check: as
// many bytes as the entry's size, read from its runs in file order. Nothing
// when the runs hold fewer bytes, when the size is past the largest file
// followed, when the runs leave the medium or touch a sector another file
// claimed, or when the bytes do not pass. The runs are a hint; only the check
// makes them the document.
std::optional<RebuildOutcome> PlaceByRuns(const DeletedName& entry, MediumReader& reader, const ClaimMap& claims,
                                          int64_t bytesPerSector,
                                          const std::function<PdfVerdict(ByteView)>& check);

}  // namespace quenrift
