#include "carvers/zip_walk.h"

#include <limits>
#include <optional>

#include "carvers/record_step.h"
#include "engine/carve_candidate.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr uint32_t kLocalFileHeaderSignature = 0x04034B50;  // "PK" 03 04
constexpr uint32_t kCentralDirectoryHeaderSignature = 0x02014B50;
constexpr uint32_t kEndOfCentralDirectorySignature = 0x06054B50;
constexpr int64_t kLargestFixedPart = 46;

enum class ZipRecord { LocalFileHeader, CentralDirectoryHeader, EndOfCentralDirectory };

std::optional<ZipRecord> RecordBySignature(const uint8_t* record) {
  switch (ReadLe32(record)) {
    case kLocalFileHeaderSignature:
      return ZipRecord::LocalFileHeader;
    case kCentralDirectoryHeaderSignature:
      return ZipRecord::CentralDirectoryHeader;
    case kEndOfCentralDirectorySignature:
      return ZipRecord::EndOfCentralDirectory;
  }
  return std::nullopt;
}

int64_t FixedPart(ZipRecord record) {
  switch (record) {
    case ZipRecord::LocalFileHeader:
      return 30;
    case ZipRecord::CentralDirectoryHeader:
      return kLargestFixedPart;
    case ZipRecord::EndOfCentralDirectory:
      return 22;
  }
  return kLargestFixedPart;
}

// The whole record's length from its fixed part. The sum is taken in 32 bits,
// so a compressed size near 4 GiB wraps: 0xFFFFFFFF gives one byte less than
// the header, and some sizes give a negative length.
int32_t RecordLength(ZipRecord record, const uint8_t* fields) {
  uint32_t length = static_cast<uint32_t>(FixedPart(record));
  switch (record) {
    case ZipRecord::LocalFileHeader:
      length += ReadLe16(fields + 26) + ReadLe16(fields + 28) + ReadLe32(fields + 18);
      break;
    case ZipRecord::CentralDirectoryHeader:
      length += ReadLe16(fields + 28) + ReadLe16(fields + 30) + ReadLe16(fields + 32);
      break;
    case ZipRecord::EndOfCentralDirectory:
      length += ReadLe16(fields + 20);
      break;
  }
  return static_cast<int32_t>(length);
}

}  // namespace

void CarveZipRecords(CarvingRun& run, int64_t startOffset, ZipEntryData entryData) {
  CarveCandidate candidate(run, startOffset, BufferForm::Loading);
  if (!candidate.Started()) return;
  if (ReadLe32(candidate.Data()) != kLocalFileHeaderSignature) return;

  // Buffer positions are 32-bit: a record reaching past the last one that can
  // still be loaded is not followed, rather than wrapping out of the buffer.
  const int64_t lastPosition =
      std::numeric_limits<int32_t>::max() - int64_t{candidate.bytesPerSector()} - kLargestFixedPart;
  int64_t position = 0;
  for (;;) {
    if (!candidate.EnsureLoaded(position + 4)) return;
    const SearchKind kind = entryData == ZipEntryData::ClaimedUnread ? SearchKind::ZipRecords : SearchKind::OoxmlRecords;
    if (candidate.KnownToFail(kind, 0, position)) return;
    const std::optional<ZipRecord> record = RecordBySignature(candidate.Data() + position);
    if (!record || !candidate.EnsureLoaded(position + FixedPart(*record))) return;
    int64_t length = RecordLength(*record, candidate.Data() + position);
    if (length < 0) return;
    if (entryData == ZipEntryData::ClaimedUnread) {
      const std::optional<int64_t> rest = ClaimRecordAhead(candidate, position, length);
      if (!rest) return;
      length = *rest;
    }
    position += length;
    if (position > lastPosition || !candidate.EnsureLoaded(position)) return;
    if (*record == ZipRecord::EndOfCentralDirectory) {
      candidate.Succeed();
      return;
    }
  }
}

}  // namespace quenrift
