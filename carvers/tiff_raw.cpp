#include "carvers/tiff_raw.h"

#include <array>
#include <cstring>
#include <optional>

#include "carvers/tiff_ifd_walk.h"
#include "engine/carve_candidate.h"
#include "support/endian.h"

namespace quenrift {
namespace {

struct TiffHeader {
  std::array<uint8_t, 4> bytes;
  bool bigEndian;
};

// TIFF itself and the raw formats that share its structure: all are parsed alike.
constexpr std::array<TiffHeader, 6> kHeaders = {{
    {{0x49, 0x49, 0x2A, 0x00}, false},  // "II*", TIFF little-endian
    {{0x4D, 0x4D, 0x00, 0x2A}, true},   // "MM*", TIFF big-endian
    {{0x49, 0x49, 0x52, 0x4F}, false},  // "IIRO"
    {{0x4D, 0x4D, 0x4F, 0x52}, true},   // "MMOR"
    {{0x49, 0x49, 0x55, 0x00}, false},  // "IIU"
    {{0x4D, 0x4D, 0x00, 0x55}, true},   // "MMU"
}};

// The byte order of a recognised header: true for big-endian.
std::optional<bool> HeaderByteOrder(const uint8_t* start) {
  for (const TiffHeader& header : kHeaders) {
    if (std::memcmp(start, header.bytes.data(), header.bytes.size()) == 0) return header.bigEndian;
  }
  return std::nullopt;
}

}  // namespace

Signature MatchTiffRaw(const uint8_t* sector) {
  if (HeaderByteOrder(sector)) return kTypeTiffRaw;
  return std::nullopt;
}

void CarveTiffRaw(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Loading);
  if (!candidate.Started()) return;
  const std::optional<bool> bigEndian = HeaderByteOrder(candidate.Data());
  if (!bigEndian) return;

  const uint8_t* firstIfdField = candidate.Data() + 4;
  const uint32_t firstIfd = *bigEndian ? ReadBe32(firstIfdField) : ReadLe32(firstIfdField);
  TiffIfdWalk walk(candidate, *bigEndian);
  if (walk.WalkIfd(firstIfd)) candidate.Succeed();
}

}  // namespace quenrift
