#include "carvers/ole2.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "engine/size_limit.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Byte-order mark FFFE and sector shift 9: only 512-byte sectors are followed.
constexpr std::array<uint8_t, 4> kByteOrderAndSectorShift = {0xFE, 0xFF, 0x09, 0x00};
constexpr int64_t kByteOrderAt = 28;
constexpr int64_t kFirstDirectorySectorAt = 48;
constexpr int64_t kFirstDifatSectorAt = 68;
constexpr int64_t kHeaderDifatAt = 76;
constexpr int kHeaderDifatEntries = 109;
constexpr int kDifatSectorEntries = 127;
constexpr int64_t kNextDifatSectorAt = 508;

constexpr int64_t kSectorBytes = 512;
constexpr uint32_t kEntriesPerSector = kSectorBytes / 4;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
// The last sector index whose sector ends within the largest file followed.
constexpr uint32_t kLastSectorIndex = kLargestCarvedFile / kSectorBytes - 2;
constexpr int kLongestDirectoryChain = 20;

// Where compound-file sector n ends in the file: the header comes first.
int64_t SectorEnd(uint32_t n) { return (int64_t{n} + 2) * kSectorBytes; }

const uint8_t* SectorData(const CarveCandidate& candidate, uint32_t n) {
  return candidate.Data() + (int64_t{n} + 1) * kSectorBytes;
}

// The FAT sectors gathered, back to back in DIFAT order: entry n is the FAT
// entry of compound-file sector n.
class FatTable {
 public:
  // False when the sector marks a sector allocated that lies past the largest
  // file followed.
  bool Append(const uint8_t* sector) {
    if (entries_.size() < kFatEntriesKept) {
      for (uint32_t i = 0; i < kEntriesPerSector; ++i) entries_.push_back(ReadLe32(sector + 4 * i));
      return true;
    }
    // Entries this far out lie past the largest file: an allocated one would
    // fail the attempt at the file end, and a free one ends the directory chain
    // just as an entry past the table does. So the table need not grow, which
    // bounds its memory however many DIFAT sectors a damaged file lists.
    return std::all_of(sector, sector + kSectorBytes, [](uint8_t byte) { return byte == 0xFF; });
  }

  std::optional<uint32_t> Entry(uint32_t n) const {
    if (n >= entries_.size()) return std::nullopt;
    return entries_[n];
  }

  std::optional<uint32_t> LastAllocated() const {
    const auto last = std::find_if(entries_.rbegin(), entries_.rend(), [](uint32_t e) { return e != kFreeSector; });
    if (last == entries_.rend()) return std::nullopt;
    return static_cast<uint32_t>(entries_.rend() - last - 1);
  }

 private:
  static constexpr size_t kFatEntriesKept = (kLastSectorIndex / kEntriesPerSector + 1) * kEntriesPerSector;

  std::vector<uint32_t> entries_;
};

bool LoadFatSector(CarveCandidate& candidate, FatTable& fat, uint32_t n) {
  return candidate.EnsureLoaded(SectorEnd(n)) && fat.Append(SectorData(candidate, n));
}

// The header's DIFAT array lists FAT sectors in ascending order up to the
// first free entry.
bool GatherHeaderDifat(CarveCandidate& candidate, FatTable& fat) {
  std::optional<uint32_t> previous;
  for (int i = 0; i < kHeaderDifatEntries; ++i) {
    const uint32_t fatSector = ReadLe32(candidate.Data() + kHeaderDifatAt + 4 * i);
    if (fatSector == kFreeSector) break;
    if (fatSector > kLastSectorIndex || (previous && fatSector <= *previous)) return false;
    if (!LoadFatSector(candidate, fat, fatSector)) return false;
    previous = fatSector;
  }
  return true;
}

// DIFAT sectors follow in ascending order; the FAT sectors they list may come
// in any order.
bool GatherDifatChain(CarveCandidate& candidate, FatTable& fat) {
  std::optional<uint32_t> previous;
  uint32_t difatSector = ReadLe32(candidate.Data() + kFirstDifatSectorAt);
  while (difatSector != kEndOfChain && difatSector != kFreeSector) {
    if (difatSector > kLastSectorIndex || (previous && difatSector <= *previous)) return false;
    if (!candidate.EnsureLoaded(SectorEnd(difatSector))) return false;
    for (int i = 0; i < kDifatSectorEntries; ++i) {
      const uint32_t fatSector = ReadLe32(SectorData(candidate, difatSector) + 4 * i);
      if (fatSector == kFreeSector) continue;
      if (fatSector > kLastSectorIndex || !LoadFatSector(candidate, fat, fatSector)) return false;
    }
    previous = difatSector;
    difatSector = ReadLe32(SectorData(candidate, difatSector) + kNextDifatSectorAt);
  }
  return true;
}

// The file ends with the last sector its FAT marks as allocated.
bool LoadToFileEnd(CarveCandidate& candidate, const FatTable& fat) {
  const std::optional<uint32_t> last = fat.LastAllocated();
  if (!last) return true;
  const int64_t end = SectorEnd(*last);
  return end <= kLargestCarvedFile && candidate.EnsureLoaded(end);
}

// The directory chain must stay within the sectors held and reach its end
// marker within 20 sectors; their contents are not examined.
bool FollowDirectoryChain(const CarveCandidate& candidate, const FatTable& fat) {
  // Below 0 when only the header is held, which no index passes.
  const int64_t lastSectorHeld = candidate.loaded() / kSectorBytes - 2;
  uint32_t directorySector = ReadLe32(candidate.Data() + kFirstDirectorySectorAt);
  int followed = 0;
  while (directorySector != kEndOfChain) {
    if (int64_t{directorySector} > lastSectorHeld || followed == kLongestDirectoryChain) return false;
    ++followed;
    const std::optional<uint32_t> next = fat.Entry(directorySector);
    if (!next) return false;  // its FAT entry lies past the FAT sectors gathered
    directorySector = *next;
  }
  return true;
}

}  // namespace

Signature MatchOle2(const uint8_t* sector) {
  if (HasBytes(sector, 0, kSignature)) return kTypeOle2;
  return std::nullopt;
}

void CarveOle2(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::LoadingDirect);
  // The header is one 512-byte sector whatever the medium's sector size.
  if (!candidate.Started() || !candidate.EnsureLoaded(kSectorBytes)) return;
  const uint8_t* header = candidate.Data();
  if (!HasBytes(header, 0, kSignature) ||
      !HasBytes(header, kByteOrderAt, kByteOrderAndSectorShift)) {
    return;
  }
  FatTable fat;
  if (!GatherHeaderDifat(candidate, fat) || !GatherDifatChain(candidate, fat) || !LoadToFileEnd(candidate, fat) ||
      !FollowDirectoryChain(candidate, fat)) {
    return;
  }
  candidate.Succeed();
}

}  // namespace quenrift
