#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quenrift {

// The fields of a FAT12/16, FAT32 or NTFS boot sector that say where clusters
// lie. A type text left empty is not written.
struct BootSectorFields {
  std::string oemName{};    // at 3, "NTFS    " for NTFS
  std::string fatType{};    // at 54, "FAT12   " or "FAT16   "
  std::string fat32Type{};  // at 82, "FAT32   "
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 1;
  uint16_t reservedSectors = 1;
  uint8_t numberOfFats = 2;
  uint16_t rootEntries = 0;
  uint16_t fatSize16 = 0;   // at 22
  uint32_t fatSize32 = 0;   // at 36
};

// A medium of mediumBytes bytes (at least 512) that starts with the boot sector.
inline std::vector<uint8_t> MediumWithBootSector(const BootSectorFields& fields, size_t mediumBytes = 512) {
  std::vector<uint8_t> bytes(std::max<size_t>(mediumBytes, 512), 0);
  auto putText = [&](size_t at, const std::string& text) { std::copy(text.begin(), text.end(), bytes.begin() + at); };
  auto putLe = [&](size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  bytes[0] = 0xEB;
  putText(3, fields.oemName);
  putLe(11, fields.bytesPerSector, 2);
  bytes[13] = fields.sectorsPerCluster;
  putLe(14, fields.reservedSectors, 2);
  bytes[16] = fields.numberOfFats;
  putLe(17, fields.rootEntries, 2);
  putLe(22, fields.fatSize16, 2);
  putLe(36, fields.fatSize32, 4);
  putText(54, fields.fatType);
  putText(82, fields.fat32Type);
  bytes[510] = 0x55;
  bytes[511] = 0xAA;
  return bytes;
}

// The FAT16 volume of the usual worked example: 4 reserved sectors, 2 FATs of
// 250 sectors, 512 root entries, 512-byte sectors, 64 sectors per cluster.
// Its data area begins at sector 536, so clusters lie at 24 modulo 64.
inline BootSectorFields ExampleFat16() {
  return {.fatType = "FAT16   ", .bytesPerSector = 512, .sectorsPerCluster = 64, .reservedSectors = 4,
          .numberOfFats = 2, .rootEntries = 512, .fatSize16 = 250};
}

inline BootSectorFields Ntfs(uint16_t bytesPerSector, uint8_t sectorsPerCluster) {
  return {.oemName = "NTFS    ", .bytesPerSector = bytesPerSector, .sectorsPerCluster = sectorsPerCluster};
}

}  // namespace quenrift
