/*
 * Extracts a small file's contents from one NTFS file record held in memory. The record must pass
 * a signature check and have its sector tails put back before its attributes are walked, since a
 * length or a data byte may lie in a tail. The walk steps by each attribute's own length until the
 * unnamed data attribute settles the answer.
 */
#include "source/ntfs_resident_data.h"

#include <algorithm>
#include <cstring>

#include "support/endian.h"

namespace quenrift {
namespace {

constexpr int64_t kUpdateStride = 512;
constexpr uint32_t kDataAttribute = 0x80;
constexpr uint32_t kEndOfAttributes = 0xFFFFFFFF;
constexpr int64_t kAttributeHeaderBytes = 0x18;

// Puts back the bytes the update array keeps; false when the record was torn.
bool PutBackUpdatedBytes(std::vector<uint8_t>& record) {
  const int64_t length = static_cast<int64_t>(record.size());
  const int64_t arrayAt = ReadLe16(record.data() + 4);
  const int64_t entries = ReadLe16(record.data() + 6);
  // Bounds the tails and the array before either is touched. A 1024-byte record with three entries
  // passes the first test: 2 * 512 is not above 1024, and its tails lie at bytes 510 and 1022.
  if (entries < 1 || (entries - 1) * kUpdateStride > length || arrayAt + 2 * entries > length) return false;
  const uint8_t* array = record.data() + arrayAt;
  for (int64_t stride = 1; stride < entries; ++stride) {
    uint8_t* tail = record.data() + stride * kUpdateStride - 2;
    if (std::memcmp(tail, array, 2) != 0) return false;
    std::memcpy(tail, array + 2 * stride, 2);
  }
  return true;
}

}  // namespace

std::optional<ResidentData> ReadResidentData(std::vector<uint8_t> record) {
  const int64_t length = static_cast<int64_t>(record.size());
  if (length < 0x30 || std::memcmp(record.data(), "FILE", 4) != 0 || !PutBackUpdatedBytes(record)) return std::nullopt;
  // The used size is read from the record itself, so it is capped at the buffer's length.
  const int64_t used = std::min<int64_t>(length, ReadLe32(record.data() + 0x18));
  int64_t attribute = ReadLe16(record.data() + 0x14);
  // Each attribute is at least its header long, so the walk ends within the record.
  while (attribute + kAttributeHeaderBytes <= used) {
    const uint8_t* header = record.data() + attribute;
    const uint32_t type = ReadLe32(header);
    const int64_t attributeLength = ReadLe32(header + 4);
    if (type == kEndOfAttributes || attributeLength < kAttributeHeaderBytes || attribute + attributeLength > used) break;
    const bool resident = header[8] == 0;
    const bool unnamed = header[9] == 0;
    const bool plain = ReadLe16(header + 0x0C) == 0;  // not compressed, encrypted or sparse
    if (type == kDataAttribute && unnamed) {
      if (!resident || !plain) return std::nullopt;
      const int64_t dataLength = ReadLe32(header + 0x10);
      const int64_t dataAt = ReadLe16(header + 0x14);
      if (dataAt < kAttributeHeaderBytes || dataAt + dataLength > attributeLength) return std::nullopt;
      const auto first = record.begin() + attribute + dataAt;
      // The offset counts from the record's start: an attribute at 0x98 with its data at 0x18
      // gives 0xB0.
      return ResidentData{attribute + dataAt, std::vector<uint8_t>(first, first + dataLength)};
    }
    attribute += attributeLength;
  }
  return std::nullopt;
}

}  // namespace quenrift
