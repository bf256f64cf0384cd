#include "carvers/zip_data_descriptor.h"

#include "carvers/byte_walk.h"
#include "carvers/zip_signatures.h"
#include "support/endian.h"

namespace quenrift {
namespace {

// Signature, CRC and two sizes of eight bytes: the most a descriptor and the
// next record's signature take.
constexpr int64_t kLookAhead = 4 + 4 + 16 + 4;

bool RecordFollows(const uint8_t* at) {
  const uint32_t signature = ReadLe32(at);
  return signature == kLocalFileHeaderSignature || signature == kCentralDirectoryHeaderSignature;
}

// The descriptor's length when one that describes dataBytes of data starts at
// at, or 0.
int64_t DescriptorAt(const uint8_t* at, int64_t dataBytes) {
  const bool signed_ = ReadLe32(at) == kDataDescriptorSignature;
  const uint8_t* sizes = at + (signed_ ? 8 : 4);
  const int64_t lead = signed_ ? 8 : 4;
  if (ReadLe32(sizes) == static_cast<uint64_t>(dataBytes) && RecordFollows(sizes + 8)) return lead + 8;
  if (ReadLe64(sizes) == static_cast<uint64_t>(dataBytes) && RecordFollows(sizes + 16)) return lead + 16;
  return 0;
}

}  // namespace

bool StepOverDescribedData(CarveCandidate& candidate, int64_t& pos) {
  CarvingRun& run = candidate.run();
  for (int64_t dataBytes = 0;; ++dataBytes, ++pos) {
    const int64_t heldBefore = candidate.loaded();
    if (!LoadWithinLargestFile(candidate, pos + kLookAhead)) return false;
    const int64_t read = candidate.loaded() - heldBefore;
    if (read > 0 && !run.startBoundScans.Take(read, run.claims, run.geometry().bytesPerSector)) return false;
    const int64_t descriptor = DescriptorAt(candidate.Data() + pos, dataBytes);
    if (descriptor > 0) {
      pos += descriptor;
      return true;
    }
    candidate.CompactBuffer(pos);
  }
}

}  // namespace quenrift
