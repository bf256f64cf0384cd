#pragma once

#include <optional>

#include "engine/pdf_damage.h"
#include "engine/run_observer.h"
#include "source/file_system_map.h"
#include "source/original_names.h"

namespace quenrift {

// The words both reports (JSON and DFXML) use for a PDF's state and the
// first damage its check found, so that the two never disagree.
const char* StateName(PdfState state);
const char* DamageName(PdfDamageKind kind);

// The deleted entry of the file system read whose data began at sector, if any.
const DeletedName* DeletedEntry(const std::optional<FileSystemReading>& fileSystem, SectorNumber sector);

}  // namespace quenrift
