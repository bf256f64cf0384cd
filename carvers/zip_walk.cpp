#include "carvers/zip_walk.h"

#include <limits>
#include <optional>

#include "carvers/record_step.h"
#include "carvers/zip_data_descriptor.h"
#include "carvers/zip_signatures.h"
#include "engine/carve_candidate.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr uint32_t kZip64EndOfCentralDirectorySignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr int64_t kLargestFixedPart = 56;

enum class ZipRecord {
  LocalFileHeader,
  CentralDirectoryHeader,
  Zip64EndOfCentralDirectory,
  Zip64Locator,
  EndOfCentralDirectory
};

std::optional<ZipRecord> RecordBySignature(const uint8_t* record) {
  switch (ReadLe32(record)) {
    case kLocalFileHeaderSignature:
      return ZipRecord::LocalFileHeader;
    case kCentralDirectoryHeaderSignature:
      return ZipRecord::CentralDirectoryHeader;
    case kEndOfCentralDirectorySignature:
      return ZipRecord::EndOfCentralDirectory;
    case kZip64EndOfCentralDirectorySignature:
      return ZipRecord::Zip64EndOfCentralDirectory;
    case kZip64LocatorSignature:
      return ZipRecord::Zip64Locator;
  }
  return std::nullopt;
}

int64_t FixedPart(ZipRecord record) {
  switch (record) {
    case ZipRecord::LocalFileHeader:
      return 30;
    case ZipRecord::CentralDirectoryHeader:
      return 46;
    case ZipRecord::Zip64EndOfCentralDirectory:
      return 56;
    case ZipRecord::Zip64Locator:
      return 20;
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
    case ZipRecord::Zip64EndOfCentralDirectory:
    case ZipRecord::Zip64Locator:
      break;
  }
  return static_cast<int32_t>(length);
}

// The ZIP64 end record says its own size past its first 12 bytes; a size that
// does not fit the 32-bit walk is nothing.
std::optional<int64_t> Zip64EndLength(const uint8_t* fields) {
  const uint64_t size = ReadLe64(fields + 4);
  if (size < 44 || size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return 12 + static_cast<int64_t>(size);
}

// A local header whose compressed size is 0xFFFFFFFF keeps the real one in its
// ZIP64 extra field (tag 1), after the uncompressed size when that is
// 0xFFFFFFFF too. Nothing when the field is missing or the size does not fit.
std::optional<int64_t> Zip64CompressedSize(const uint8_t* localHeader) {
  const uint8_t* extra = localHeader + 30 + ReadLe16(localHeader + 26);
  const uint8_t* end = extra + ReadLe16(localHeader + 28);
  while (end - extra >= 4) {
    const uint16_t tag = ReadLe16(extra);
    const uint16_t size = ReadLe16(extra + 2);
    if (end - extra - 4 < size) return std::nullopt;
    if (tag == 1) {
      const int offset = ReadLe32(localHeader + 22) == 0xFFFFFFFF ? 8 : 0;
      if (size < offset + 8) return std::nullopt;
      const uint64_t compressed = ReadLe64(extra + 4 + offset);
      if (compressed > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
      return static_cast<int64_t>(compressed);
    }
    extra += 4 + size;
  }
  return std::nullopt;
}

// A streamed entry: sizes left at zero, to be found in the data descriptor.
bool HasDescribedData(const uint8_t* localHeader) {
  return (ReadLe16(localHeader + 6) & 0x0008) != 0 && ReadLe32(localHeader + 18) == 0;
}

int64_t NameAndExtraBytes(const uint8_t* localHeader) {
  return int64_t{ReadLe16(localHeader + 26)} + ReadLe16(localHeader + 28);
}

// The whole record's length, loading a local header's name and extra field
// when its size lies in a ZIP64 extra field. Nothing when it cannot be had.
std::optional<int64_t> LengthOf(CarveCandidate& candidate, ZipRecord record, int64_t position) {
  if (record == ZipRecord::Zip64EndOfCentralDirectory) return Zip64EndLength(candidate.Data() + position);
  if (record == ZipRecord::LocalFileHeader && ReadLe32(candidate.Data() + position + 18) == 0xFFFFFFFF) {
    const int64_t headerBytes = FixedPart(record) + NameAndExtraBytes(candidate.Data() + position);
    if (!candidate.EnsureLoaded(position + headerBytes)) return std::nullopt;
    const std::optional<int64_t> compressed = Zip64CompressedSize(candidate.Data() + position);
    if (!compressed) return std::nullopt;
    return headerBytes + *compressed;
  }
  const int32_t length = RecordLength(record, candidate.Data() + position);
  if (length < 0) return std::nullopt;
  return length;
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
    if (*record == ZipRecord::LocalFileHeader && HasDescribedData(candidate.Data() + position)) {
      position += FixedPart(*record) + NameAndExtraBytes(candidate.Data() + position);
      if (position > lastPosition || !StepOverDescribedData(candidate, position)) return;
      continue;
    }
    const std::optional<int64_t> recordLength = LengthOf(candidate, *record, position);
    if (!recordLength) return;
    int64_t length = *recordLength;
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
