#pragma once

#include <cstdint>

namespace quenrift {

// An incremental update appends new objects and a new cross-reference
// section after a document's "%%EOF"; that section's /Prev names the
// "startxref" value of the revision before it. These read just enough of an
// update to tell it from whatever else may follow a trailer on the medium.

// How many bytes ObjectBeginsAt may look at.
inline constexpr int64_t kObjectHeaderLookahead = 32;

// Whether "n g obj" begins the available bytes at data.
bool ObjectBeginsAt(const uint8_t* data, int64_t available);

// Whether the cross-reference section at sectionAt of a document (a classic
// "xref" table with its trailer, or an "n g obj" stream) names prev as its
// /Prev. Only bytes before end (the "startxref" after the section) are read.
bool SectionNamesPrev(const uint8_t* document, int64_t sectionAt, int64_t end, int64_t prev);

}  // namespace quenrift
