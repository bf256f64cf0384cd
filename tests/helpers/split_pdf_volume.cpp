/*
 * Builds small volume images on which a PDF was laid in a chosen way and then deleted, along with
 * live files that stay. Real tools format the volumes; the FAT32 and ext4 layouts come from the
 * tools' own allocation, while NTFS and exFAT images are arranged by an editor or writer class.
 * Input files are written to the scratch folder first, and the places of the files are found last,
 * by searching the finished image for their first bytes. The images share one name, so a folder
 * holds one volume at a time.
 */
#include "helpers/split_pdf_volume.h"

#include <algorithm>

#include "helpers/exfat_writer.h"
#include "helpers/ntfs_editor.h"
#include "helpers/seeded_bytes.h"
#include "helpers/tool_output_cache.h"
#include "support/endian.h"

namespace quenrift {

SectorNumber MakeReversedPdfNtfsVolume(const ScratchDir& dir, const std::vector<uint8_t>& pdf, int64_t pieces) {
  dir.WriteFile("blob.xyz", SeededBytes(20000, 81));
  dir.WriteFile("later.xyz", SeededBytes(40000, 82));
  dir.WriteFile("paper.pdf", pdf);
  // The copy order matters: the PDF is written after one live file and before the other, so it has
  // neighbours in use on both sides.
  MadeByTool(dir.path(),
             "truncate -s 16M volume.img && mkntfs -F -f -q -c 4096 volume.img >/dev/null 2>&1 && "
             "ntfscp -q volume.img blob.xyz blob.xyz && ntfscp -q volume.img paper.pdf paper.pdf && "
             "ntfscp -q volume.img later.xyz later.xyz",
             {"blob.xyz", "paper.pdf", "later.xyz"}, "volume.img");
  NtfsEditor editor(dir, "volume.img");
  editor.ReversePieces("paper.pdf", pieces);
  editor.Delete("paper.pdf");
  editor.Save();
  // Searched only after Save, since reversing the pieces moves the PDF's beginning away from where
  // ntfscp put it.
  return SectorHolding(dir.ReadFile("volume.img"), pdf);
}

int64_t MakeNtfsVolumeWithADeletedNote(const ScratchDir& dir, const std::vector<uint8_t>& deleted,
                                       const std::string& liveName, const std::vector<uint8_t>& live) {
  dir.WriteFile("note.pdf", deleted);
  dir.WriteFile(liveName, live);
  MadeByTool(dir.path(),
             "truncate -s 16M volume.img && mkntfs -F -f -q -c 4096 volume.img >/dev/null 2>&1 && "
             "ntfscp -q volume.img note.pdf note.pdf && ntfscp -q volume.img " + liveName + " " + liveName,
             {"note.pdf", liveName}, "volume.img");
  NtfsEditor editor(dir, "volume.img");
  editor.Delete("note.pdf");
  editor.Save();
  const std::vector<uint8_t> image = dir.ReadFile("volume.img");
  const auto probeEnd = deleted.begin() + std::min<std::ptrdiff_t>(64, static_cast<std::ptrdiff_t>(deleted.size()));
  // Looks at every byte offset, not just at sector starts, because NTFS can keep a small file's
  // data inside its file record. SectorHolding would miss such a note.
  const auto at = std::search(image.begin(), image.end(), deleted.begin(), probeEnd);
  return at == image.end() ? -1 : at - image.begin();
}

// Compares at most the first 512 bytes, at sector starts only, and returns the first match. Files
// that begin with the same sector can't be told apart, and empty bytes match at sector 0.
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

namespace {

// Where the PDF and the live file landed.
void FindPlaces(const ScratchDir& dir, SplitPdfVolume& volume) {
  const std::vector<uint8_t> image = dir.ReadFile(volume.image);
  volume.pdfSector = SectorHolding(image, volume.pdf);
  volume.liveFileSector = SectorHolding(image, volume.liveFile);
}

}  // namespace

// The hole is 4096 bytes, so 8 clusters of one sector, and the live file's 20000 bytes take the 40
// clusters after it. A PDF must therefore be longer than 4096 bytes to be split: its first 8
// sectors go into the hole and the rest past the live file.
SplitPdfVolume MakeSplitPdfVolume(const ScratchDir& dir, const std::vector<uint8_t>& pdf) {
  SplitPdfVolume volume{"volume.img", pdf, SeededBytes(20000, 77)};
  dir.WriteFile("hole.bin", SeededBytes(4096, 78));
  dir.WriteFile("blob.xyz", volume.liveFile);
  dir.WriteFile("paper.pdf", pdf);
  // The FSInfo sector's hint of the next free cluster is set to "unknown", so
  // the PDF fills the first free clusters: the hole, then past the live file.
  // It is written with the time it was last changed, which the deleted entry keeps.
  MadeByTool(dir.path(),
             "mkfs.vfat -F 32 -s 1 -C volume.img 40000 >/dev/null && "
             "mcopy -i volume.img hole.bin blob.xyz ::/ && mdel -i volume.img ::/hole.bin && "
             "printf '\\377\\377\\377\\377' | dd of=volume.img bs=1 seek=1004 conv=notrunc status=none && "
             "touch -d '2021-03-04 05:06:08 UTC' paper.pdf && mcopy -m -i volume.img paper.pdf ::/ && "
             "mdel -i volume.img ::/paper.pdf",
             {"hole.bin", "blob.xyz", "paper.pdf"}, "volume.img");

  FindPlaces(dir, volume);
  const std::vector<uint8_t> image = dir.ReadFile(volume.image);
  const SectorNumber reserved = ReadLe16(image.data() + 14);
  const SectorNumber fatSectors = ReadLe32(image.data() + 36);
  volume.firstFatSector = reserved;
  // The tables follow the reserved sectors directly, and byte 16 of the boot sector is their
  // number. With 32 reserved sectors and two tables of 600, they span sectors 32 to 1231.
  volume.lastFatSector = reserved + image[16] * fatSectors - 1;
  return volume;
}

SplitPdfVolume MakeSplitPdfExt4Volume(const ScratchDir& dir, const std::vector<uint8_t>& pdf) {
  SplitPdfVolume volume{"volume.img", pdf, SeededBytes(20000, 77)};
  // Two blocks of 4 KiB, so here a PDF must be longer than 8192 bytes to end up in two pieces.
  dir.WriteFile("hole.bin", SeededBytes(8192, 78));
  dir.WriteFile("blob.xyz", volume.liveFile);
  dir.WriteFile("paper.pdf", pdf);
  // The allocator fills the hole the first file left, then goes on past the live file.
  std::string commands = "truncate -s 32M volume.img && mkfs.ext4 -q -b 4096 volume.img";
  // The order makes the layout: the live file is written while hole.bin still holds its blocks,
  // and the PDF only after they are free again.
  for (const char* command : {"write hole.bin hole.bin", "write blob.xyz blob.xyz", "rm hole.bin",
                              "write paper.pdf paper.pdf", "rm paper.pdf"}) {
    commands += std::string(" && debugfs -w -R '") + command + "' volume.img 2>/dev/null";
  }
  MadeByTool(dir.path(), commands, {"hole.bin", "blob.xyz", "paper.pdf"}, "volume.img");
  FindPlaces(dir, volume);
  return volume;
}

void MakeResizeInodeEndless(const ScratchDir& dir, const std::string& image) {
  // The inode is given by number because no directory lists it.
  dir.RunOrFail("debugfs -w -R 'set_inode_field <7> size 0x4000000000000000' " + image + " 2>/dev/null");
}

void MakeLiveFileHungry(const ScratchDir& dir, const std::string& image) {
  constexpr const char* kInlineData = "0x10000000";
  // set_inode_field replaces the whole flags word, so the file's extents flag goes as the inline
  // one is set. The size 0xE0000000 is 3.5 × 2^30 bytes.
  dir.RunOrFail(std::string("debugfs -w -R 'set_inode_field blob.xyz flags ") + kInlineData + "' " + image +
                " 2>/dev/null && debugfs -w -R 'set_inode_field blob.xyz size 0xE0000000' " + image + " 2>/dev/null");
}

SplitPdfVolume MakeSplitPdfExfatVolume(const ScratchDir& dir, const std::vector<uint8_t>& pdf) {
  SplitPdfVolume volume{"volume.img", pdf, SeededBytes(20000, 77)};
  dir.RunOrFail("truncate -s 16M volume.img && mkfs.exfat -c 4096 volume.img >/dev/null");
  // The writer works on the image file, so mkfs.exfat must have made it before this.
  ExfatWriter writer(dir, volume.image);
  const uint32_t clusterSize = writer.bytesPerCluster();
  const auto clustersOf = [&](size_t bytes) { return static_cast<uint32_t>((bytes + clusterSize - 1) / clusterSize); };
  const uint32_t hole = writer.firstFreeCluster();
  constexpr uint32_t kHoleClusters = 2;
  std::vector<uint32_t> liveClusters, pdfClusters;
  // The live file's 20000 bytes round up to 5 clusters of 4096. If the first free cluster is 10,
  // they are 12 to 16, leaving 10 and 11 as the hole.
  for (uint32_t i = 0; i < clustersOf(volume.liveFile.size()); ++i) liveClusters.push_back(hole + kHoleClusters + i);
  for (uint32_t i = 0; i < clustersOf(pdf.size()); ++i) {
    // In the same example the PDF takes 10 and 11, then goes on at 17: for i = 2 the sum is 16 + 1
    // + 2 - 2. A PDF of at most two clusters stays in one piece.
    pdfClusters.push_back(i < kHoleClusters ? hole + i : liveClusters.back() + 1 + i - kHoleClusters);
  }
  writer.AddFile("blob.xyz", volume.liveFile, liveClusters, false);
  writer.AddFile("paper.pdf", pdf, pdfClusters, true);
  // FindPlaces reads the image file again, so the changes have to be saved first.
  writer.Save();
  FindPlaces(dir, volume);
  return volume;
}

}  // namespace quenrift
