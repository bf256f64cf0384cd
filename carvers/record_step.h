#pragma once

#include <cstdint>
#include <optional>

#include "engine/carve_candidate.h"

namespace quenrift {

// Moves a record walk (ASF objects, RAR blocks, ISO boxes) over the record of
// length bytes that starts at buffer position pos. When the record runs past
// the bytes held, its whole sectors are claimed unread and only its last one
// or two sectors are loaded, so that the next header lands at the new pos in
// the buffer. Then the buffer is compacted. False when the source ends or a
// read fails first. length must not be negative.
bool StepOverRecord(CarveCandidate& candidate, int64_t& pos, int64_t length);

// ClaimAhead for the record of length bytes at buffer position pos: claims its
// whole sectors past the bytes held, unread, and returns the length by which
// pos then moves in the buffer, or nothing when the source ends. Unlike a bare
// ClaimAhead it counts every byte of the record that is held already, also
// when the record's header straddled a sector boundary.
std::optional<int64_t> ClaimRecordAhead(CarveCandidate& candidate, int64_t pos, int64_t length);

}  // namespace quenrift
