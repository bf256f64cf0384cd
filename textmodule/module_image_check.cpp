#include "textmodule/module_image_check.h"

#include <cstddef>
#include <cstring>

#include "support/endian.h"

namespace quenrift {
namespace {

// The fields of a 64-bit ELF file header and program header this check reads,
// at their places in the format (the system's <elf.h> is not on every system
// that builds the program; a Windows module is no ELF image at all).
constexpr char kElfMagic[] = "\177ELF";
constexpr size_t kClassAt = 4;
constexpr uint8_t kClass64 = 2;
constexpr size_t kDataAt = 5;
constexpr uint8_t kLittleEndian = 1;
constexpr size_t kFileHeaderSize = 64;
constexpr size_t kHeaderTableAt = 0x20;
constexpr size_t kHeaderEntrySizeAt = 0x36;
constexpr size_t kHeaderCountAt = 0x38;
constexpr size_t kProgramHeaderSize = 56;
constexpr size_t kTypeAt = 0;
constexpr uint32_t kLoadable = 1;
constexpr size_t kFileOffsetAt = 8;
constexpr size_t kFileSizeAt = 0x20;

}  // namespace

bool ImageIsCutShort(std::span<const uint8_t> image) {
  if (image.size() < kFileHeaderSize || std::memcmp(image.data(), kElfMagic, 4) != 0 ||
      image[kClassAt] != kClass64 || image[kDataAt] != kLittleEndian) {
    return false;
  }
  const uint64_t tableOffset = ReadLe64(image.data() + kHeaderTableAt);
  const uint16_t entrySize = ReadLe16(image.data() + kHeaderEntrySizeAt);
  const uint16_t entryCount = ReadLe16(image.data() + kHeaderCountAt);
  if (entrySize < kProgramHeaderSize || tableOffset > image.size() ||
      uint64_t{entrySize} * entryCount > image.size() - tableOffset) {
    return true;
  }
  for (uint16_t i = 0; i < entryCount; ++i) {
    const uint8_t* entry = image.data() + tableOffset + uint64_t{entrySize} * i;
    if (ReadLe32(entry + kTypeAt) != kLoadable) continue;
    const uint64_t offset = ReadLe64(entry + kFileOffsetAt);
    const uint64_t size = ReadLe64(entry + kFileSizeAt);
    if (offset > image.size() || size > image.size() - offset) return true;
  }
  return false;
}

}  // namespace quenrift
