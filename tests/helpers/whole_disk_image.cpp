#include "helpers/whole_disk_image.h"

#include "helpers/pdf_maker.h"

namespace quenrift {
namespace {

// Formats the partition at first (sectors of 512 bytes) and leaves a deleted
// PDF and a live one on it; returns the deleted one.
std::vector<uint8_t> FillPartition(const ScratchDir& dir, const WholeDiskImage::Part& part, const std::string& fat,
                                   uint32_t seed) {
  const int64_t kibibytes = (part.sectors.last - part.sectors.first + 1) / 2;
  dir.RunOrFail("mkfs.vfat -F " + fat + " -s 1 --offset " + std::to_string(part.sectors.first) + " disk.img " +
                std::to_string(kibibytes) + " >/dev/null 2>&1");
  const std::vector<uint8_t> deleted = MakeRealPdf(dir.path(), seed, 2, 3000);
  dir.WriteFile("deleted.pdf", deleted);
  dir.WriteFile("live.pdf", MakeRealPdf(dir.path(), seed + 1, 1, 2000));
  const std::string drive = "-i disk.img@@" + std::to_string(part.sectors.first * 512);
  dir.RunOrFail("mcopy " + drive + " deleted.pdf live.pdf ::/ && mdel " + drive + " ::/deleted.pdf");
  return deleted;
}

}  // namespace

WholeDiskImage MakeMbrDiskImage(const ScratchDir& dir) {
  WholeDiskImage disk;
  disk.partitions = {{{2048, 10239}, "DOS FAT16 (0x06)", "FAT"}, {{12288, 16383}, "DOS FAT12 (0x01)", "FAT"}};
  disk.unallocated = {{0, 2047}, {10240, 12287}, {16384, 24575}};
  dir.RunOrFail("truncate -s 12M disk.img && printf 'label: dos\\nstart=2048, size=8192, type=6\\n"
                "start=10240, type=5\\nstart=12288, size=4096, type=1\\n' | sfdisk -q disk.img");
  disk.deletedPdfs.push_back(FillPartition(dir, disk.partitions[0], "16", 41));
  disk.deletedPdfs.push_back(FillPartition(dir, disk.partitions[1], "12", 43));
  return disk;
}

WholeDiskImage MakeFat32DiskImage(const ScratchDir& dir) {
  WholeDiskImage disk;
  disk.partitions = {{{2048, 83967}, "Win95 FAT32 (0x0c)", "FAT32"}};
  disk.unallocated = {{0, 2047}, {83968, 98303}};
  dir.RunOrFail("truncate -s 48M disk.img && printf 'label: dos\\nstart=2048, size=81920, type=c\\n' | "
                "sfdisk -q disk.img");
  disk.deletedPdfs.push_back(FillPartition(dir, disk.partitions[0], "32", 53));
  return disk;
}

WholeDiskImage MakeGptDiskImage(const ScratchDir& dir) {
  WholeDiskImage disk;
  disk.partitions = {{{2048, 10239}, "papers", "FAT"}};
  disk.unallocated = {{0, 2047}, {10240, 16383}};
  dir.RunOrFail("truncate -s 8M disk.img && printf 'label: gpt\\nstart=2048, size=8192, "
                "type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name=papers\\n' | sfdisk -q disk.img");
  disk.deletedPdfs.push_back(FillPartition(dir, disk.partitions[0], "16", 47));
  return disk;
}

}  // namespace quenrift
