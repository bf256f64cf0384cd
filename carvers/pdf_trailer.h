#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "engine/size_limit.h"

namespace quenrift {

// Bytes of a document that are loaded on demand, sector by sector.
class LoadingBytes {
 public:
  virtual ~LoadingBytes() = default;
  // Makes at least n bytes available; false when the source ended or a read failed.
  virtual bool EnsureLoaded(int64_t n) = 0;
  virtual const uint8_t* Data() const = 0;
  virtual int64_t Loaded() const = 0;

  // The first place at or after pos where the search tells its state (a
  // sector start); none by default.
  virtual int64_t NextCheckpoint(int64_t /*pos*/) const { return std::numeric_limits<int64_t>::max(); }
  // The search stands at checkpoint pos in the given state: true when a search
  // from there is known to fail, and this one gives up.
  virtual bool KnownToFail(int64_t /*pos*/, uint8_t /*state*/) { return false; }
};

// The most a PDF may load before its final trailer is found.
inline constexpr int64_t kPdfLoadLimit = kLargestCarvedFile;

// Where a PDF ends, and whether an update of it began after that end but did
// not read whole: then a later revision is lost, and the document is not
// what its maker last saved.
struct PdfEnd {
  int64_t length = 0;
  bool laterRevisionCut = false;
  bool operator==(const PdfEnd&) const = default;
};

// Finds where a PDF ends: after the last trailer ("startxref", its offset
// other than the single digit 0, "%%EOF", each at a line start) that no later
// revision follows. The document ends after that "%%EOF" and one end of line
// (CR, LF or CR LF). A later revision follows when "xref" comes next, or
// when an object ("n g obj") does and the next trailer's cross-reference
// section names this trailer's value as its /Prev: an incremental update, as
// editors, form fillers and signers append them. An update that does not
// read whole (the bytes or the load limit run out, or its trailer names
// another /Prev) leaves the document at the revision before it.
// Nothing when the bytes ran out or the load limit was passed before a first
// trailer.
std::optional<PdfEnd> FindPdfEnd(LoadingBytes& bytes);

}  // namespace quenrift
