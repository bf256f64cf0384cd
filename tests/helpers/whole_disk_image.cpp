/*
 * Makes partitioned disk images with real command-line tools, alongside the layout a test should
 * find in them. Each public function pairs an sfdisk script with the matching sector ranges,
 * written out by hand; MakeDisk creates and partitions the file, then has each partition formatted
 * and filled. The script and the ranges must be changed together, as the formatting relies on the
 * ranges and not on the table.
 */
#include "helpers/whole_disk_image.h"

#include "helpers/pdf_maker.h"

namespace quenrift {
namespace {

// Formats the partition with its FAT and leaves a deleted PDF and a live one
// on it; returns the deleted one.
std::vector<uint8_t> FillPartition(const ScratchDir& dir, const WholeDiskImage::Part& part, uint32_t seed) {
  // mkfs.vfat takes its size in KiB, two 512-byte sectors each: sectors 2048 to 10239 are 8192
  // sectors, so 4096.
  const int64_t kibibytes = (part.sectors.last - part.sectors.first + 1) / 2;
  dir.RunOrFail(std::string("mkfs.vfat -F ") + part.fat + " -s 1 --offset " + std::to_string(part.sectors.first) +
                " disk.img " + std::to_string(kibibytes) + " >/dev/null 2>&1");
  const std::vector<uint8_t> deleted = MakeRealPdf(dir.path(), seed, 2, 3000);
  dir.WriteFile("deleted.pdf", deleted);
  dir.WriteFile("live.pdf", MakeRealPdf(dir.path(), seed + 1, 1, 2000));
  // mtools wants the partition's start in bytes, whereas --offset above takes sectors: 2048
  // becomes 1048576.
  const std::string drive = "-i disk.img@@" + std::to_string(part.sectors.first * 512);
  // Both files are copied before the deletion, so the live one cannot take over the clusters that
  // the deleted one frees.
  dir.RunOrFail("mcopy " + drive + " deleted.pdf live.pdf ::/ && mdel " + drive + " ::/deleted.pdf");
  return deleted;
}

// A disk of mebibytes laid out by sfdisk's script, every partition filled.
WholeDiskImage MakeDisk(const ScratchDir& dir, int mebibytes, const std::string& script, WholeDiskImage disk) {
  // The script reaches the shell inside single quotes as printf's format, which turns its \n into
  // line ends; it must therefore hold no single quote and no stray percent sign.
  dir.RunOrFail("truncate -s " + std::to_string(mebibytes) + "M disk.img && printf '" + script +
                "' | sfdisk -q disk.img");
  uint32_t seed = 41;
  for (const WholeDiskImage::Part& part : disk.partitions) {
    disk.deletedPdfs.push_back(FillPartition(dir, part, seed));
    // FillPartition uses seed and seed + 1, so a step of 2 gives each PDF on the disk its own
    // seed: 41 and 42, then 43 and 44.
    seed += 2;
  }
  return disk;
}

}  // namespace

WholeDiskImage MakeMbrDiskImage(const ScratchDir& dir) {
  // Ranges include their last sector: start 2048 with size 8192 ends at 10239. The extended
  // partition starts at 10240 but its logical one only at 12288, so the gap between counts as
  // unallocated, as does the tail up to 24575, the last sector of 12 MiB.
  return MakeDisk(dir, 12,
                  "label: dos\\nstart=2048, size=8192, type=6\\nstart=10240, type=5\\n"
                  "start=12288, size=4096, type=1\\n",
                  {.partitions = {{{2048, 10239}, "DOS FAT16 (0x06)", "FAT", "16"},
                                  {{12288, 16383}, "DOS FAT12 (0x01)", "FAT", "12"}},
                   .unallocated = {{0, 2047}, {10240, 12287}, {16384, 24575}}});
}

WholeDiskImage MakeFat32DiskImage(const ScratchDir& dir) {
  return MakeDisk(dir, 48, "label: dos\\nstart=2048, size=81920, type=c\\n",
                  {.partitions = {{{2048, 83967}, "Win95 FAT32 (0x0c)", "FAT32", "32"}},
                   .unallocated = {{0, 2047}, {83968, 98303}}});
}

WholeDiskImage MakeTwoPartitionDiskImage(const ScratchDir& dir) {
  return MakeDisk(dir, 64, "label: dos\\nstart=2048, size=81920, type=c\\nstart=86016, size=8192, type=6\\n",
                  {.partitions = {{{2048, 83967}, "Win95 FAT32 (0x0c)", "FAT32", "32"},
                                  {{86016, 94207}, "DOS FAT16 (0x06)", "FAT", "16"}},
                   .unallocated = {{0, 2047}, {83968, 86015}, {94208, 131071}}});
}

WholeDiskImage MakeGptDiskImage(const ScratchDir& dir) {
  return MakeDisk(dir, 8,
                  "label: gpt\\nstart=2048, size=8192, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name=papers\\n",
                  {.partitions = {{{2048, 10239}, "papers", "FAT", "16"}}, .unallocated = {{0, 2047}, {10240, 16383}}});
}

}  // namespace quenrift
