/*
 * Checks how an ext superblock is turned into a volume geometry. A helper writes a few fields into
 * an otherwise zero medium, and the table says how many sectors a block should fill, or that the
 * probe must refuse. The sector size comes from the caller, while the block size comes from the
 * medium. A last test cuts the medium off just before the superblock ends.
 */
#include "source/ext_superblock.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory_volume.h"

namespace quenrift {
namespace {

// The defaults describe a superblock that is recognised, so a case names only the field it
// changes.
struct SuperblockFields {
  uint16_t magic = 0xEF53;
  uint32_t inodes = 2048;
  uint32_t blocks = 8192;
  uint32_t blockShift = 2;  // 4 KiB
};

// The size must be at least 1082 bytes, since the magic is written up to offset 1024 + 57 without
// a bounds check.
std::vector<uint8_t> MediumWithSuperblock(const SuperblockFields& fields, size_t size = 8192) {
  std::vector<uint8_t> medium(size);
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) medium[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(1024 + 0, fields.inodes);
  put32(1024 + 4, fields.blocks);
  put32(1024 + 24, fields.blockShift);
  medium[1024 + 56] = static_cast<uint8_t>(fields.magic);
  medium[1024 + 57] = static_cast<uint8_t>(fields.magic >> 8);
  return medium;
}

struct SuperblockCase {
  const char* name;
  SuperblockFields fields;
  uint32_t bytesPerSector;
  uint32_t sectorsPerCluster;  // 0: refused
};

// A block is 1024 << blockShift bytes: shift 2 gives 4096, which is 8 sectors of 512. A 1 KiB
// block cannot fill a 2048-byte sector and is refused. The default 8192 blocks would need 32 MiB,
// yet the 8 KiB medium is accepted, so the count is not held against the medium's size.
const SuperblockCase kCases[] = {
    {"Blocks4KIn512ByteSectors", {}, 512, 8},
    {"Blocks1K", {.blockShift = 0}, 512, 2},
    {"Blocks64K", {.blockShift = 6}, 512, 128},
    {"Blocks4KIn4096ByteSectors", {}, 4096, 1},
    {"BlockSmallerThanTheSector", {.blockShift = 0}, 2048, 0},
    {"BlockAbove64K", {.blockShift = 7}, 512, 0},
    {"WrongMagic", {.magic = 0xEF54}, 512, 0},
    {"NoInodes", {.inodes = 0}, 512, 0},
    {"NoBlocks", {.blocks = 0}, 512, 0},
};

class ExtSuperblock : public testing::TestWithParam<SuperblockCase> {};

TEST_P(ExtSuperblock, GivesOneClusterABlockFromTheFirstByteOrNothing) {
  const SuperblockCase& c = GetParam();
  MemoryVolume volume(MediumWithSuperblock(c.fields));
  // The 77 must survive both outcomes: the probe leaves the last sector to its caller.
  VolumeGeometry detected{.lastSector = 77};
  const VolumeGeometry before = detected;
  ASSERT_EQ(ProbeExtSuperblock(volume, c.bytesPerSector, detected), c.sectorsPerCluster != 0);
  if (c.sectorsPerCluster == 0) {
    EXPECT_EQ(detected, before);
    return;
  }
  EXPECT_EQ(detected, (VolumeGeometry{.bytesPerSector = c.bytesPerSector, .lastSector = 77,
                                      .sectorsPerCluster = c.sectorsPerCluster, .alignOffset = 0, .fsKind = kFsExt}));
}

INSTANTIATE_TEST_SUITE_P(Fields, ExtSuperblock, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExtSuperblock, MediumEndingInsideTheSuperblockIsNotRecognised) {
  // One byte short, with the fields themselves still valid, so only the length can cause the
  // refusal.
  MemoryVolume volume(MediumWithSuperblock({}, kExtSuperblockEnd - 1));
  VolumeGeometry detected;
  EXPECT_FALSE(ProbeExtSuperblock(volume, 512, detected));
}

}  // namespace
}  // namespace quenrift
