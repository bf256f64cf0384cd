/*
 * Checks how ContainerOfImage tells container formats from raw disk images, by signature bytes at
 * the start or end of the file and by a second piece lying beside a first. The parameterised test
 * plants one signature in an otherwise zero file in memory. The split test passes only zero bytes,
 * so that the names on disk decide.
 */
#include "source/image_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "platform/memory_volume.h"

namespace quenrift {
namespace {

struct SignatureCase {
  const char* name;
  std::string bytes;  // written at offset, in a file of 4 KiB
  int64_t offset;     // from the end when negative
  ImageContainer container;
};

class ImageSignature : public testing::TestWithParam<SignatureCase> {};

TEST_P(ImageSignature, NamesTheContainerItsBytesAnnounce) {
  const SignatureCase& c = GetParam();
  std::vector<uint8_t> bytes(4096);
  // A negative offset counts back from the end: -512 gives 3584, the start of the last 512 bytes,
  // and -511 gives 3585, one byte off the footer's place.
  const int64_t at = c.offset < 0 ? static_cast<int64_t>(bytes.size()) + c.offset : c.offset;
  std::memcpy(bytes.data() + at, c.bytes.data(), c.bytes.size());
  MemoryVolume file(bytes);

  EXPECT_EQ(ContainerOfImage("image.bin", file), c.container);
}

using std::string_literals::operator""s;

// The s suffix keeps the full length of literals that contain a zero byte; a string built from a
// plain char pointer would end before it.
INSTANTIATE_TEST_SUITE_P(
    Signatures, ImageSignature,
    testing::Values(SignatureCase{"ewf", "EVF\x09\x0d\x0a\xff\x00"s, 0, ImageContainer::Ewf},
                    SignatureCase{"ewf2", "EVF2\x0d\x0a\x81\x00"s, 0, ImageContainer::Ewf},
                    SignatureCase{"aff", "AFF10\x0d\x0a\x00"s, 0, ImageContainer::Aff},
                    SignatureCase{"vmdk_sparse", "KDMV", 0, ImageContainer::Vmdk},
                    SignatureCase{"vmdk_descriptor", "# Disk DescriptorFile\n", 0, ImageContainer::Vmdk},
                    SignatureCase{"vhd_dynamic", "conectix", 0, ImageContainer::Vhd},
                    SignatureCase{"vhd_fixed", "conectix", -512, ImageContainer::Vhd},
                    // A signature cut short, or a cookie anywhere but the footer's place, is raw data.
                    SignatureCase{"ewf_cut", "EVF\x09\x0d\x0a\xff\x01"s, 0, ImageContainer::Plain},
                    SignatureCase{"vhd_elsewhere", "conectix", -511, ImageContainer::Plain},
                    SignatureCase{"fat_boot_sector", "\xeb\x3c\x90mkfs.fat"s, 0, ImageContainer::Plain}),
    [](const auto& info) { return std::string(info.param.name); });

// disk.002 has a neighbour too, but it is not a first piece and so counts as plain.
TEST(SplitImage, FirstPieceIsSplitOnlyWithTheSecondBesideIt) {
  ScratchDir dir;
  MemoryVolume piece(std::vector<uint8_t>(4096));
  dir.WriteFile("disk.001", std::vector<uint8_t>(4096));
  dir.WriteFile("alone.001", std::vector<uint8_t>(4096));
  dir.WriteFile("disk.002", std::vector<uint8_t>(4096));

  EXPECT_EQ(ContainerOfImage(dir / "disk.001", piece), ImageContainer::SplitRaw);
  EXPECT_EQ(ContainerOfImage(dir / "alone.001", piece), ImageContainer::Plain);
  EXPECT_EQ(ContainerOfImage(dir / "disk.002", piece), ImageContainer::Plain);
}

}  // namespace
}  // namespace quenrift
