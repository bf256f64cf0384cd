#include "carvers/jpeg.h"

#include <array>
#include <optional>

#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "engine/type_codes.h"
#include "support/endian.h"

namespace quenrift {
namespace {

using Take = CarveCandidate::Take;

// The start-of-image marker and the first byte of the marker after it.
constexpr std::array<uint8_t, 3> kStartOfImage = {0xFF, 0xD8, 0xFF};

// A scan this long without an end-of-image marker is taken for a false start.
constexpr int32_t kScanLimit = 20971520;

// Walks the marker segments after SOI, skipping each body by its length.
// Returns the position just past the start-of-scan header, or nothing when
// the file cannot be a JPEG.
std::optional<int32_t> WalkSegments(CarveCandidate& candidate) {
  int32_t cursor = 2;
  for (;;) {
    while (candidate.loaded() - cursor < 4) {
      if (candidate.TakeNextSector(true) != Take::Taken) return std::nullopt;
    }
    if (candidate.KnownToFail(SearchKind::JpegSegments, 0, cursor)) return std::nullopt;
    const uint8_t* header = candidate.Data() + cursor;
    cursor += 4;
    if (header[0] != 0xFF) return std::nullopt;
    if (header[1] == 0xDA) return cursor;
    const int32_t length = ReadBe16(header + 2);
    if (length <= 2) return std::nullopt;
    const int32_t body = length - 2;
    // Segments are bounded like the scan: otherwise a run of 0xFF bytes (an
    // erased flash medium) would be walked as segments until memory runs out.
    if (cursor + body >= kScanLimit) return std::nullopt;
    while (candidate.loaded() < cursor + body) {
      const Take take = candidate.TakeNextSector(true);
      if (take == Take::ReadFailed) return std::nullopt;
      if (take == Take::EndOfSource) break;  // the next header then cannot be read
    }
    cursor += body;
  }
}

// Looks for FF D9 from the cursor on, one sector at a time. Every pass starts
// two bytes before the end of the previous one, so a marker split across two
// sectors is still seen.
bool ScanForEndOfImage(CarveCandidate& candidate, int32_t cursor) {
  for (;;) {
    const uint8_t* data = candidate.Data();
    bool previousWasFF = false;
    for (int32_t at = cursor; at < candidate.loaded(); ++at) {
      if (previousWasFF && data[at] == 0xD9) return true;
      previousWasFF = data[at] == 0xFF;
    }
    cursor = candidate.loaded() - 2;
    if (cursor >= kScanLimit) return false;
    if (candidate.TakeNextSector(true) != Take::Taken) return false;
    candidate.ReportCarveProgress(candidate.loaded());
    // What the scan of the new sector finds depends on it and on whether the
    // byte before it is FF.
    const int32_t sectorStart = cursor + 2;
    const bool afterFF = candidate.Data()[sectorStart - 1] == 0xFF;
    if (candidate.KnownToFail(SearchKind::JpegScan, afterFF ? 1 : 0, sectorStart)) return false;
  }
}

}  // namespace

Signature MatchJpeg(const uint8_t* sector) {
  if (!HasBytes(sector, 0, kStartOfImage)) return std::nullopt;
  return (sector[3] & 0xFE) == 0xE0 ? kTypeJpegApp : kTypeJpegOther;
}

void CarveJpeg(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::InlineBuffered);
  if (!candidate.Started()) return;
  const uint8_t* head = candidate.Data();
  if (!HasBytes(head, 0, kStartOfImage)) return;

  const std::optional<int32_t> scanStart = WalkSegments(candidate);
  if (scanStart && ScanForEndOfImage(candidate, *scanStart)) candidate.Succeed();
}

}  // namespace quenrift
