// The PDF trailer recogniser on any document. The bytes are handed over once
// sector by sector, as the carver loads them, and once all at hand: both must
// find the same end, and that end must follow a "%%EOF" and at most one end of
// line within the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "carvers/pdf_trailer.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace quenrift;

// The input, made available step bytes at a time. Only the bytes loaded so
// far are in the buffer, so a read past them is caught by the sanitizer.
class SteppedBytes final : public LoadingBytes {
 public:
  SteppedBytes(const uint8_t* data, size_t size, int64_t step)
      : data_(data), size_(static_cast<int64_t>(size)), step_(step) {}

  bool EnsureLoaded(int64_t n) override {
    while (Loaded() < n) {
      if (Loaded() >= size_) return false;
      const int64_t more = std::min(step_, size_ - Loaded());
      loaded_.insert(loaded_.end(), data_ + Loaded(), data_ + Loaded() + more);
      loaded_.shrink_to_fit();
    }
    return true;
  }
  const uint8_t* Data() const override { return loaded_.data(); }
  int64_t Loaded() const override { return static_cast<int64_t>(loaded_.size()); }

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t step_;
  std::vector<uint8_t> loaded_;
};

bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SteppedBytes bySector(data, size, 512);
  const std::optional<PdfEnd> found = FindPdfEnd(bySector);
  SteppedBytes atOnce(data, size, static_cast<int64_t>(size) + 1);
  Require(FindPdfEnd(atOnce) == found, "the end does not depend on how the bytes arrive");
  if (!found) return 0;
  const int64_t end = found->length;

  Require(end > 20 && end < static_cast<int64_t>(size), "the end lies inside the bytes, with one more after it");
  // One end of line (CR, LF or CR LF) may stand between "%%EOF" and the end.
  int64_t eof = end;
  if (data[eof - 2] == '\r' && data[eof - 1] == '\n') {
    eof -= 2;
  } else if (IsLineEnd(data[eof - 1])) {
    --eof;
  }
  Require(eof >= 25 && std::memcmp(data + eof - 5, "%%EOF", 5) == 0, "the document ends with %%EOF");
  return 0;
}
