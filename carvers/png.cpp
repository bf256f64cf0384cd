#include "carvers/png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <zlib.h>

#include "carvers/byte_walk.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "engine/size_limit.h"
#include "support/endian.h"

namespace quenrift {
namespace {

using Take = CarveCandidate::Take;

constexpr std::array<uint8_t, 4> kSignatureStart = {0x89, 0x50, 0x4E, 0x47};  // 0x89 "PNG"

// Data length plus CRC; larger chunks are taken for a false start.
constexpr uint32_t kLargestChunkSpan = 1000000;

// The chunks of the basic set are stepped over unread; any other chunk is
// taken only when its CRC holds, which needs its bytes.
bool IsBasicChunk(const uint8_t* type) {
  static constexpr std::array<const char*, 7> kBasic = {"IHDR", "sRGB", "gAMA", "cHRM", "PLTE", "IDAT", "IEND"};
  return std::any_of(kBasic.begin(), kBasic.end(),
                     [type](const char* basic) { return std::memcmp(type, basic, 4) == 0; });
}

bool IsChunkType(const uint8_t* type) {
  return std::all_of(type, type + 4, [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Reads the chunk whose header is at cursor, data and CRC, and checks the CRC
// over its type and data.
bool ChunkCrcHolds(CarveCandidate& candidate, int32_t cursor, uint32_t dataBytes) {
  if (!LoadWithinLargestFile(candidate, int64_t{cursor} + 12 + dataBytes)) return false;
  const uint8_t* type = candidate.Data() + cursor + 4;
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, 4 + dataBytes);
  return crc == ReadBe32(type + 4 + dataBytes);
}

// Takes sectors until the chunk's end at position end is held. The end of the
// source only stops this: a final IEND may lack its CRC's sectors.
bool LoadChunkEnd(CarveCandidate& candidate, int64_t end) {
  while (candidate.loaded() < end) {
    const Take take = candidate.TakeNextSector(true);
    if (take == Take::ReadFailed) return false;
    if (take == Take::EndOfSource) return true;
    candidate.ReportCarveProgress(candidate.loaded());
  }
  return true;
}

// Steps over one chunk from its header at cursor. Returns whether it was IEND,
// or nothing when the file cannot be followed.
std::optional<bool> StepOverChunk(CarveCandidate& candidate, int32_t& cursor) {
  while (candidate.loaded() - cursor < 8) {
    if (candidate.TakeNextSector(true) != Take::Taken) return std::nullopt;
  }
  if (candidate.KnownToFail(SearchKind::PngChunks, 0, cursor)) return std::nullopt;
  const uint8_t* header = candidate.Data() + cursor;
  // 32-bit unsigned, as the length field is; a length near 2^32 wraps to a small span.
  const uint32_t span = ReadBe32(header) + 4u;
  const bool basic = IsBasicChunk(header + 4);
  if (!basic && !IsChunkType(header + 4)) return std::nullopt;
  const bool isEnd = std::memcmp(header + 4, "IEND", 4) == 0;
  if (span > kLargestChunkSpan) return std::nullopt;
  if (!basic) {
    // Read whole for its CRC, so nothing of it is left to claim unread.
    if (span < 4 || !ChunkCrcHolds(candidate, cursor, span - 4)) return std::nullopt;
    cursor += static_cast<int32_t>(8 + span);
    return isEnd;
  }
  cursor += 8;

  // The middle of a long chunk is claimed unread; the held bytes then skip it.
  const std::optional<int64_t> heldSpan = candidate.ClaimAhead(span);
  if (!heldSpan) return std::nullopt;
  const int64_t end = cursor + *heldSpan;
  if (end > kLargestCarvedFile) return std::nullopt;
  if (!LoadChunkEnd(candidate, end)) return std::nullopt;
  cursor = static_cast<int32_t>(end);
  return isEnd;
}

}  // namespace

Signature MatchPng(const uint8_t* sector) {
  if (HasBytes(sector, 0, kSignatureStart)) return kTypePng;
  return std::nullopt;
}

void CarvePng(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::InlineBuffered);
  if (!candidate.Started()) return;
  if (!HasBytes(candidate.Data(), 0, kSignatureStart)) return;

  int32_t cursor = 8;
  for (;;) {
    const std::optional<bool> wasEnd = StepOverChunk(candidate, cursor);
    if (!wasEnd) return;
    if (*wasEnd) break;
  }
  candidate.Succeed();
}

}  // namespace quenrift
