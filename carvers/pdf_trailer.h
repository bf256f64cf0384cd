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

// Finds where a PDF ends: after the last trailer ("startxref", its offset
// other than the single digit 0, "%%EOF", each at a line start) that is not
// followed by another cross-reference section. The document ends after that
// "%%EOF" and one end of line (CR, LF or CR LF). Returns the document's
// length, or nothing when the bytes ran out or the load limit was passed first.
std::optional<int64_t> FindPdfEnd(LoadingBytes& bytes);

}  // namespace quenrift
