#include "carvers/iso_media.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "carvers/record_step.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr char kFileTypeBox[] = "ftyp";
constexpr int64_t kBoxHeaderBytes = 8;  // 32-bit big-endian size, four-character type
constexpr uint32_t kLongestFileTypeBox = 255;
constexpr std::array<const char*, 6> kFollowedBoxTypes = {"isom", "free", "uuid", "mdat", "moov", "wide"};

bool IsFollowedBoxType(const uint8_t* type) {
  return std::any_of(kFollowedBoxTypes.begin(), kFollowedBoxTypes.end(),
                     [type](const char* followed) { return std::memcmp(type, followed, 4) == 0; });
}

}  // namespace

Signature MatchIsoMedia(const uint8_t* sector) {
  if (ReadLe16(sector) != 0 || !HasText(sector, 4, kFileTypeBox)) return std::nullopt;
  if (HasText(sector, 8, "3gp")) return kTypeIso3gp;
  if (HasText(sector, 8, "mp4")) return kTypeIsoMp4;
  return kTypeIsoOther;
}

void CarveMp4(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Loading);
  if (!candidate.Started()) return;
  const uint8_t* first = candidate.Data();
  // A size below 256 also means the two leading zero bytes.
  const uint32_t fileTypeBoxSize = ReadBe32(first);
  if (fileTypeBoxSize > kLongestFileTypeBox || !HasText(first, 4, kFileTypeBox)) return;

  // The 64-bit size (field 1) and the size 0 (to the end of the file) are not
  // read as such: size 1 moves one byte on to a header that normally ends the
  // walk, and size 0 ends it here, so the walk always moves forward or ends.
  int64_t position = fileTypeBoxSize;
  for (;;) {
    if (!candidate.EnsureLoaded(position + kBoxHeaderBytes)) return;
    if (candidate.KnownToFail(SearchKind::IsoBoxes, 0, position)) return;
    const uint8_t* box = candidate.Data() + position;
    const uint32_t size = ReadBe32(box);
    if (size == 0 || !IsFollowedBoxType(box + 4)) break;
    if (!StepOverRecord(candidate, position, size)) return;
  }
  // The sectors read only to look at the header after the file go back.
  candidate.ReleaseReadAhead(position);
  candidate.Succeed();
}

}  // namespace quenrift
