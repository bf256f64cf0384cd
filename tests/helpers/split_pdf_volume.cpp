#include "helpers/split_pdf_volume.h"

#include <algorithm>

#include "helpers/seeded_bytes.h"
#include "support/endian.h"

namespace quenrift {

SectorNumber SectorHolding(const std::vector<uint8_t>& image, const std::vector<uint8_t>& bytes) {
  const size_t probe = std::min<size_t>(bytes.size(), 512);
  for (size_t offset = 0; offset + probe <= image.size(); offset += 512) {
    if (std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(probe),
                   image.begin() + static_cast<std::ptrdiff_t>(offset))) {
      return static_cast<SectorNumber>(offset / 512);
    }
  }
  return -1;
}

SplitPdfVolume MakeSplitPdfVolume(const ScratchDir& dir, const std::vector<uint8_t>& pdf) {
  SplitPdfVolume volume{"volume.img", pdf, SeededBytes(20000, 77)};
  dir.WriteFile("hole.bin", SeededBytes(4096, 78));
  dir.WriteFile("blob.xyz", volume.liveFile);
  dir.WriteFile("paper.pdf", pdf);
  dir.RunOrFail("mkfs.vfat -F 32 -s 1 -C volume.img 40000 >/dev/null");
  dir.RunOrFail("mcopy -i volume.img hole.bin blob.xyz ::/ && mdel -i volume.img ::/hole.bin");
  // The FSInfo sector's hint of the next free cluster is set to "unknown", so
  // the PDF fills the first free clusters: the hole, then past the live file.
  dir.RunOrFail("printf '\\377\\377\\377\\377' | dd of=volume.img bs=1 seek=1004 conv=notrunc status=none");
  dir.RunOrFail("mcopy -i volume.img paper.pdf ::/ && mdel -i volume.img ::/paper.pdf");

  const std::vector<uint8_t> image = dir.ReadFile(volume.image);
  volume.pdfSector = SectorHolding(image, pdf);
  volume.liveFileSector = SectorHolding(image, volume.liveFile);
  const SectorNumber reserved = ReadLe16(image.data() + 14);
  const SectorNumber fatSectors = ReadLe32(image.data() + 36);
  volume.firstFatSector = reserved;
  volume.lastFatSector = reserved + image[16] * fatSectors - 1;
  return volume;
}

}  // namespace quenrift
