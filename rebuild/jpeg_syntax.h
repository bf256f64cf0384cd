#pragma once

#include <cstddef>
#include <optional>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// Follows the syntax of a JPEG as a DCTDecode stream holds it: its marker
// segments, its Huffman tables, and the entropy-coded data of every scan,
// baseline or progressive, decoded with the image's own tables block by
// block (restart markers in order, every code valid, every scan ending on a
// marker after its last block) up to the end-of-image marker, after which
// only padding may follow. Nothing is produced: a JPEG has no checksum, and
// this is the only word its bytes give on whether they belong together.
//
// The offset of the first byte at which data stops being such a JPEG, or
// nothing when all of it is one. Data that does not begin with a JPEG's
// start marker, or codes it in a way not followed here (arithmetic,
// lossless, hierarchical, a height given only after the scan), is not
// judged from there on. The work done is bounded by a constant per byte of
// data, and so is what it allocates.
std::optional<size_t> FirstBadJpegByte(ByteView data);

}  // namespace quenrift
