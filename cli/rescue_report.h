#pragma once

#include <optional>
#include <string>

#include "cli/console_observer.h"
#include "engine/hit_list.h"
#include "source/file_system_map.h"

namespace quenrift {

// The JSON report of a finished run: PDFs written with the sector runs they
// came from, hits per type code, the sectors that could not be read (their
// count, the first stretches, and where the source ended when it turned out
// shorter than at the open), and how long each phase took. With a file
// system read, which one and what it kept out of the carve, or why it was not
// used; a PDF that begins where a deleted file it still names began gets that
// name.
std::string RescueReportJson(uint32_t rescued, const HitList& hits, const ConsoleObserver& observer,
                             const std::optional<FileSystemReading>& fileSystem);

}  // namespace quenrift
