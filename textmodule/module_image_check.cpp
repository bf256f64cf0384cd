#include "textmodule/module_image_check.h"

#include <elf.h>

#include <cstddef>
#include <cstring>

#include "support/endian.h"

namespace quenrift {

bool ImageIsCutShort(std::span<const uint8_t> image) {
  if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
      image[EI_CLASS] != ELFCLASS64 || image[EI_DATA] != ELFDATA2LSB) {
    return false;
  }
  const uint64_t tableOffset = ReadLe64(image.data() + offsetof(Elf64_Ehdr, e_phoff));
  const uint16_t entrySize = ReadLe16(image.data() + offsetof(Elf64_Ehdr, e_phentsize));
  const uint16_t entryCount = ReadLe16(image.data() + offsetof(Elf64_Ehdr, e_phnum));
  if (entrySize < sizeof(Elf64_Phdr) || tableOffset > image.size() ||
      uint64_t{entrySize} * entryCount > image.size() - tableOffset) {
    return true;
  }
  for (uint16_t i = 0; i < entryCount; ++i) {
    const uint8_t* entry = image.data() + tableOffset + uint64_t{entrySize} * i;
    if (ReadLe32(entry + offsetof(Elf64_Phdr, p_type)) != PT_LOAD) continue;
    const uint64_t offset = ReadLe64(entry + offsetof(Elf64_Phdr, p_offset));
    const uint64_t size = ReadLe64(entry + offsetof(Elf64_Phdr, p_filesz));
    if (offset > image.size() || size > image.size() - offset) return true;
  }
  return false;
}

}  // namespace quenrift
