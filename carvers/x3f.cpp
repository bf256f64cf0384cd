#include "carvers/x3f.h"

#include <cstring>

#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "engine/size_limit.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr char kMagic[] = "FOVb";
constexpr uint32_t kDirectoryEntryBytes = 12;
constexpr uint32_t kLongestDirectory = 240;  // head and up to 18 entries stay below this

// The file's last four bytes point back at its section directory "SECd",
// 1 to 18 entries of 12 bytes before them. Only 4-byte-aligned positions from
// first to end are looked at.
bool HoldsClosingPointer(const uint8_t* file, int32_t first, int32_t end) {
  for (int32_t pos = (first + 3) / 4 * 4; pos + 4 <= end; pos += 4) {
    const uint32_t directoryAt = ReadLe32(file + pos);
    const uint32_t distance = static_cast<uint32_t>(pos) - directoryAt;  // wraps when the pointer lies ahead
    if (distance % kDirectoryEntryBytes != 0 || distance <= kDirectoryEntryBytes || distance >= kLongestDirectory) {
      continue;
    }
    if (distance > static_cast<uint32_t>(pos)) continue;  // would point before the file
    if (std::memcmp(file + directoryAt, "SECd", 4) == 0) return true;
  }
  return false;
}

}  // namespace

Signature MatchX3f(const uint8_t* sector) {
  if (HasText(sector, 0, kMagic)) return kTypeX3f;
  return std::nullopt;
}

void CarveX3f(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Loading);
  if (!candidate.Started()) return;
  if (!candidate.EnsureLoaded(4) || !HasText(candidate.Data(), 0, kMagic)) return;

  const int32_t bytesPerSector = static_cast<int32_t>(candidate.bytesPerSector());
  bool found = false;
  while (!found && candidate.loaded() < kLargestCarvedFile) {
    const int32_t sectorStart = candidate.loaded();
    if (!candidate.EnsureLoaded(static_cast<int64_t>(sectorStart) + bytesPerSector)) return;
    found = HoldsClosingPointer(candidate.Data(), sectorStart, candidate.loaded());
  }
  // A pointer met only in the sector that reached the limit does not count.
  if (!found || candidate.loaded() >= kLargestCarvedFile) return;
  candidate.Succeed();
}

}  // namespace quenrift
