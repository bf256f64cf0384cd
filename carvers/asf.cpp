#include "carvers/asf.h"

#include <array>
#include <cstring>

#include "carvers/claim_by_count.h"
#include "carvers/record_step.h"
#include "engine/carve_candidate.h"
#include "support/endian.h"

namespace quenrift {
namespace {

// GUIDs as stored, up to their byte 10, which is zero in all of them. The
// comparison ends at that zero, so bytes 11 to 15 of a GUID are never looked at.
using GuidStart = std::array<uint8_t, 11>;
constexpr GuidStart kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00};
constexpr GuidStart kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00};
// Byte 0 is the member of the family and is not compared.
constexpr GuidStart kExtendedContentFamily = {0x00, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00};
constexpr uint8_t kDataObjectFirstByte = 0x36;

constexpr int32_t kFilePropertiesAt = 30;
constexpr int32_t kFileSizeAt = 70;
constexpr int32_t kFirstSectorBytesUsed = kFileSizeAt + 8;
constexpr int64_t kObjectHeaderBytes = 24;  // GUID and 64-bit size
constexpr int32_t kObjectSizeAt = 16;

bool IsGuid(const uint8_t* at, const GuidStart& guid) { return std::memcmp(at, guid.data(), guid.size()) == 0; }

bool IsOfFamily(const uint8_t* at, const GuidStart& member) {
  return std::memcmp(at + 1, member.data() + 1, member.size() - 1) == 0;
}

bool IsTopLevelObject(const uint8_t* at) {
  return IsOfFamily(at, kHeaderObject) || IsOfFamily(at, kExtendedContentFamily);
}

}  // namespace

Signature MatchAsf(const uint8_t* sector) {
  if (!IsGuid(sector, kHeaderObject)) return std::nullopt;
  return IsGuid(sector + kFilePropertiesAt, kFilePropertiesObject) ? kTypeAsfFileProperties : kTypeAsfOther;
}

void CarveAsfBySize(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Unbuffered);
  if (!candidate.Started()) return;
  const uint8_t* header = candidate.Data();
  if (candidate.loaded() < kFirstSectorBytesUsed || !IsGuid(header + kFilePropertiesAt, kFilePropertiesObject)) {
    return;
  }
  // A zero or negative size keeps just the hit sector.
  ClaimByCount(candidate, static_cast<int64_t>(ReadLe64(header + kFileSizeAt)));
  candidate.Succeed();
}

// The file ends with its Data Object; index objects after it stay unclaimed.
void CarveAsfObjects(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Loading);
  if (!candidate.Started()) return;
  if (!candidate.EnsureLoaded(kObjectHeaderBytes) || !IsGuid(candidate.Data(), kHeaderObject)) return;

  int64_t pos = 0;
  for (;;) {
    if (!candidate.EnsureLoaded(pos + kObjectHeaderBytes)) return;
    // The first object is held to other rules than the ones after it.
    if (candidate.KnownToFail(SearchKind::AsfObjects, pos == 0 ? 1 : 0, pos)) return;
    const uint8_t* object = candidate.Data() + pos;
    if (pos > 0 && !IsTopLevelObject(object)) return;
    const int64_t size = static_cast<int64_t>(ReadLe64(object + kObjectSizeAt));
    const bool isDataObject = object[0] == kDataObjectFirstByte;
    // An object shorter than its own header would stall the walk or turn it back.
    if (size < kObjectHeaderBytes) return;
    if (!StepOverRecord(candidate, pos, size)) return;
    if (isDataObject) {
      candidate.Succeed();
      return;
    }
  }
}

}  // namespace quenrift
