#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_observer.h"
#include "source/sector_run.h"

namespace quenrift {

// Where the unreadable sectors lie in a file assembled from runs (in file
// order): the byte ranges of the file that hold zeros instead of its bytes.
// unreadable lies inside runs; no range reaches past fileBytes.
std::vector<ByteRange> UnreadableBytes(const std::vector<SectorRun>& unreadable, const std::vector<SectorRun>& runs,
                                       int64_t bytesPerSector, int64_t fileBytes);

// Why a file holding such zeros is damaged, naming the sectors.
std::string UnreadableReason(const std::vector<SectorRun>& unreadable);

}  // namespace quenrift
