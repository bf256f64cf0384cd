#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "carvers/ole2.h"
#include "helpers/byte_writer.h"
#include "helpers/carver_checks.h"
#include "helpers/placed_carve.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSectorMark = 0xFFFFFFFD;
constexpr uint32_t kDifatSectorMark = 0xFFFFFFFC;
const std::vector<uint8_t> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// A compound file of 512-byte sectors written field by field: the header,
// then sectors numbered from 0. It starts with no FAT sector, no DIFAT sector
// and no directory, every sector free (all 0xFF).
class CompoundFile {
 public:
  explicit CompoundFile(uint32_t sectors) {
    file_.PutBytes(kSignature).PadTo(512).Fill(size_t{sectors} * 512, 0xFF);
    file_.PatchLe32(28, 0x0009FFFE);  // byte-order mark and sector shift 9
    for (uint32_t i = 0; i < 109; ++i) Header(76 + 4 * i, kFree);
    FirstDirectorySector(kEndOfChain).FirstDifatSector(kEndOfChain);
  }

  CompoundFile& Header(size_t at, uint32_t value) {
    file_.PatchLe32(at, value);
    return *this;
  }
  CompoundFile& FirstDirectorySector(uint32_t sector) { return Header(48, sector); }
  CompoundFile& FirstDifatSector(uint32_t sector) { return Header(68, sector); }
  CompoundFile& HeaderDifat(const std::vector<uint32_t>& fatSectors) {
    for (size_t i = 0; i < fatSectors.size(); ++i) Header(76 + 4 * i, fatSectors[i]);
    return *this;
  }
  // The u32 at index of a sector: a FAT entry in a FAT sector, a listed FAT
  // sector (index 127: the next DIFAT sector) in a DIFAT sector.
  CompoundFile& Entry(uint32_t sector, uint32_t index, uint32_t value) {
    file_.PatchLe32((size_t{sector} + 1) * 512 + 4 * index, value);
    return *this;
  }
  CompoundFile& DifatSector(uint32_t sector, const std::vector<uint32_t>& fatSectors, uint32_t next) {
    for (uint32_t i = 0; i < fatSectors.size(); ++i) Entry(sector, i, fatSectors[i]);
    return Entry(sector, 127, next);
  }

  const std::vector<uint8_t>& bytes() const { return file_.bytes(); }

 private:
  ByteWriter file_;
};

// 24 sectors: sector 0 the FAT, sector 1 the directory, sectors 2 to 22
// allocated, sector 23 free. The file's end is where sector 22 ends: byte 12,288.
constexpr int64_t kSmallFileEnd = 24 * 512;
// Loading sector 23 as a FAT sector carries the claims to its end.
constexpr int64_t kThroughSector23 = 25 * 512;

CompoundFile SmallCompoundFile() {
  CompoundFile file(24);
  file.HeaderDifat({0}).FirstDirectorySector(1);
  file.Entry(0, 0, kFatSectorMark).Entry(0, 1, kEndOfChain);
  for (uint32_t sector = 2; sector <= 22; ++sector) file.Entry(0, sector, sector == 22 ? kEndOfChain : sector + 1);
  return file;
}

struct CraftedCase {
  const char* name;
  std::function<void(CompoundFile&)> change;
  int64_t fileEnd;  // 0: the attempt fails
};

TEST(Ole2Carver, CraftedFilesAreClaimedToTheirLastAllocatedSectorOrFail) {
  const CraftedCase cases[] = {
      {"well-formed", [](CompoundFile&) {}, kSmallFileEnd},
      {"sector shift 12 (4096-byte sectors)", [](CompoundFile& f) { f.Header(28, 0x000CFFFE); }, 0},
      {"byte-order mark reversed", [](CompoundFile& f) { f.Header(28, 0x0009FEFF); }, 0},
      {"header DIFAT in ascending order",
       [](CompoundFile& f) { f.HeaderDifat({0, 23}).Entry(0, 23, kFatSectorMark); },
       kThroughSector23},
      {"header DIFAT in descending order", [](CompoundFile& f) { f.HeaderDifat({23, 0}); }, 0},
      {"header DIFAT naming a sector twice", [](CompoundFile& f) { f.HeaderDifat({0, 0}); }, 0},
      {"header DIFAT past 100 MiB", [](CompoundFile& f) { f.HeaderDifat({0, 204799}); }, 0},
      {"header DIFAT past the end of the medium", [](CompoundFile& f) { f.HeaderDifat({0, 3000}); }, 0},
      // The FAT moves to sector 23, listed after the free sector 0, so its
      // entries come first in the table; sector 3 becomes the DIFAT sector.
      {"DIFAT sector listing FAT sectors in descending order",
       [](CompoundFile& f) {
         f.HeaderDifat({kFree}).FirstDifatSector(3).DifatSector(3, {23, 0}, kEndOfChain);
         for (uint32_t index = 0; index < 128; ++index) f.Entry(23, index, kFree);
         for (uint32_t index = 0; index < 23; ++index) f.Entry(23, index, index == 22 ? kEndOfChain : index + 1);
         f.Entry(23, 1, kEndOfChain).Entry(23, 3, kDifatSectorMark).Entry(23, 23, kFatSectorMark);
         for (uint32_t index = 0; index < 128; ++index) f.Entry(0, index, kFree);
       },
       kThroughSector23},
      {"DIFAT chain of two sectors",
       [](CompoundFile& f) {
         f.FirstDifatSector(20).DifatSector(20, {kFree, 23}, 21).DifatSector(21, {23}, kEndOfChain);
       },
       kThroughSector23},
      {"DIFAT chain pointing back to itself",
       [](CompoundFile& f) { f.FirstDifatSector(20).DifatSector(20, {23}, 20); }, 0},
      {"DIFAT sector listing a FAT sector past 100 MiB",
       [](CompoundFile& f) { f.FirstDifatSector(20).DifatSector(20, {204799}, kEndOfChain); }, 0},
      {"DIFAT sector index past 100 MiB", [](CompoundFile& f) { f.FirstDifatSector(204799); }, 0},
      {"directory chain of 20 sectors",
       [](CompoundFile& f) {
         for (uint32_t sector = 1; sector <= 20; ++sector) f.Entry(0, sector, sector == 20 ? kEndOfChain : sector + 1);
       },
       kSmallFileEnd},
      {"directory chain of 21 sectors",
       [](CompoundFile& f) {
         for (uint32_t sector = 1; sector <= 21; ++sector) f.Entry(0, sector, sector == 21 ? kEndOfChain : sector + 1);
       },
       0},
      {"directory chain looping", [](CompoundFile& f) { f.Entry(0, 1, 2).Entry(0, 2, 1); }, 0},
      {"directory chain ending at once", [](CompoundFile& f) { f.FirstDirectorySector(kEndOfChain); }, kSmallFileEnd},
      {"directory sector past the sectors held", [](CompoundFile& f) { f.FirstDirectorySector(23); }, 0},
      {"directory sector index free", [](CompoundFile& f) { f.FirstDirectorySector(kFree); }, 0},
      {"no FAT sector and no directory",
       [](CompoundFile& f) { f.HeaderDifat({kFree}).FirstDirectorySector(kEndOfChain); },
       512},
      {"no FAT sector, directory in sector 0",
       [](CompoundFile& f) { f.HeaderDifat({kFree}).FirstDirectorySector(0); },
       0},
  };
  const Placement placement{.sectors = 48, .first = 5, .skip = {7, 8, 20}, .sectorsPerCluster = 4};
  for (const CraftedCase& c : cases) {
    SCOPED_TRACE(c.name);
    CompoundFile file = SmallCompoundFile();
    c.change(file);
    const CarveOutcome outcome = CarvePlaced(CarveOle2, file.bytes(), placement);
    if (c.fileEnd == 0) {
      EXPECT_EQ(outcome.after, outcome.before);
    } else {
      EXPECT_EQ(outcome.claimed,
                Union(WithClusterTail(FileSectors(placement.first, c.fileEnd, placement.skip), 4), placement.skip));
    }
  }
}

TEST(Ole2Carver, FileCutOffByTheEndOfTheMediumLeavesNoClaims) {
  const std::vector<uint8_t> file = SmallCompoundFile().bytes();
  const std::vector<uint8_t> cutOff(file.begin(), file.begin() + 20 * 512);
  const CarveOutcome outcome = CarvePlaced(CarveOle2, cutOff, {.sectors = 24, .first = 3, .skip = {4}});
  EXPECT_EQ(outcome.after, outcome.before);
}

// With 4096-byte medium sectors the bytes held reach past what the FAT
// covers: a directory sector there has no FAT entry to follow.
TEST(Ole2Carver, DirectorySectorWithoutFatEntryFails) {
  CompoundFile file(4);
  file.HeaderDifat({kFree}).FirstDirectorySector(3);
  const CarveOutcome outcome =
      CarvePlaced(CarveOle2, file.bytes(), {.sectors = 8, .first = 2, .skip = {3}, .bytesPerSector = 4096});
  EXPECT_EQ(outcome.after, outcome.before);
}

// A FAT of 1600 sectors covers the largest file followed (100 MiB). Sector A
// is the first FAT sector; sector B, listed 1599 times, marks one entry: the
// copy listed last decides the end of the file.
std::vector<uint8_t> FatOf1600Sectors(uint32_t lastEntryOfB) {
  constexpr uint32_t a = 0;
  constexpr uint32_t b = 1;
  constexpr uint32_t directory = 2;
  constexpr uint32_t firstDifat = 3;
  CompoundFile file(16);
  file.HeaderDifat({a, b}).FirstDirectorySector(directory).FirstDifatSector(firstDifat);
  file.Entry(a, a, kFatSectorMark).Entry(a, b, kFatSectorMark).Entry(a, directory, kEndOfChain);
  uint32_t copiesLeft = 1598;
  for (uint32_t difat = firstDifat; copiesLeft > 0; ++difat) {
    const uint32_t copies = std::min<uint32_t>(copiesLeft, 127);
    copiesLeft -= copies;
    file.Entry(a, difat, kDifatSectorMark);
    file.DifatSector(difat, std::vector<uint32_t>(copies, b), copiesLeft > 0 ? difat + 1 : kEndOfChain);
  }
  file.Entry(b, lastEntryOfB, kEndOfChain);
  return file.bytes();
}

TEST(Ole2Carver, FileEndingPast100MiBFailsEvenWhenTheMediumHoldsIt) {
  constexpr int64_t kLimit = 104857600;
  constexpr SectorNumber kFirst = 1;
  for (const uint32_t lastEntry : {126u, 127u}) {
    SCOPED_TRACE(lastEntry);
    // The file's sectors past its header and FAT are zeros on the medium.
    TestMedium medium(kLimit / 512 + 8);
    medium.Place(kFirst, FatOf1600Sectors(lastEntry));
    medium.claims().SetClaim(kFirst + 1000);
    const ClaimMap before = medium.claims();
    CarveOle2(medium.run(), kFirst * 512);
    if (lastEntry == 126) {  // ends at exactly 100 MiB
      EXPECT_EQ(ClaimedSectors(medium), SectorSpan(kFirst, kFirst + kLimit / 512));
    } else {
      EXPECT_EQ(medium.claims(), before);
    }
  }
}

// FAT sectors listed past the 1600th cover only sectors beyond the largest
// file: free ones change nothing, one marking a sector allocated fails.
TEST(Ole2Carver, FatSectorsPastTheLargestFileDecideOnlyByWhatTheyMark) {
  constexpr uint32_t kDifatSectors = 14;  // 1778 listings of the free sector
  for (const bool lastListsTheFat : {false, true}) {
    SCOPED_TRACE(lastListsTheFat ? "last listing marks sectors allocated" : "all listings free");
    CompoundFile file(3 + kDifatSectors);
    file.HeaderDifat({0}).FirstDirectorySector(1).FirstDifatSector(3);
    file.Entry(0, 0, kFatSectorMark).Entry(0, 1, kEndOfChain).Entry(0, 2, kFatSectorMark);
    for (uint32_t difat = 3; difat < 3 + kDifatSectors; ++difat) {
      const bool last = difat == 2 + kDifatSectors;
      std::vector<uint32_t> listed(127, 2);
      if (last && lastListsTheFat) listed.back() = 0;
      file.Entry(0, difat, kDifatSectorMark).DifatSector(difat, listed, last ? kEndOfChain : difat + 1);
    }
    const CarveOutcome outcome = CarvePlaced(CarveOle2, file.bytes(), {.sectors = 40, .first = 2, .skip = {9}});
    if (lastListsTheFat) {
      EXPECT_EQ(outcome.after, outcome.before);
    } else {
      EXPECT_EQ(outcome.claimed, Union(FileSectors(2, (2 + kDifatSectors + 2) * 512, {9}), {9}));
    }
  }
}

// Installer databases written by msibuild are compound files; the larger one
// has more FAT sectors than the header lists and needs a DIFAT sector.
TEST(Ole2Carver, RealInstallerDatabasesAreClaimedExactlyAcrossForeignSectors) {
  struct Real {
    const char* name;
    size_t streamBytes;
    std::vector<Placement> placements;
  };
  const Real reals[] = {
      {"small",
       40000,
       {{.sectors = 140, .first = 3},
        {.sectors = 160, .first = 8, .skip = {9, 10, 60}, .sectorsPerCluster = 8},
        {.sectors = 24, .first = 2, .skip = {4}, .sectorsPerCluster = 2, .bytesPerSector = 4096}}},
      {"with DIFAT sector", 8000000, {{.sectors = 15900, .first = 16, .skip = {20, 9000}, .sectorsPerCluster = 4}}},
  };
  for (const Real& real : reals) {
    ScratchDir dir;
    dir.WriteFile("stream.bin", SeededBytes(real.streamBytes, 5));
    dir.RunOrFail("msibuild db.msi -s Quenrift && msibuild db.msi -a payload stream.bin");
    const std::vector<uint8_t> file = dir.ReadFile("db.msi");
    ASSERT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8), kSignature);
    if (real.streamBytes > 109 * 128 * 512) {
      ASSERT_NE(ReadLe32(file.data() + 68), kEndOfChain) << "expected a DIFAT sector";
    }
    for (const Placement& placement : real.placements) {
      SCOPED_TRACE(testing::Message() << real.name << ", " << placement.bytesPerSector << "-byte sectors");
      const CarveOutcome outcome = CarvePlaced(CarveOle2, file, placement);
      EXPECT_EQ(outcome.claimed,
                Union(WithClusterTail(FileSectors(placement.first, static_cast<int64_t>(file.size()), placement.skip,
                                                  placement.bytesPerSector),
                                      placement.sectorsPerCluster),
                      placement.skip));
    }
  }
}

TEST(Ole2Carver, RandomBytesAfterTheSignatureAreHandledSafely) {
  // A header whose DIFAT lists ascending sectors, the rest of it random.
  const std::vector<uint8_t> header = ByteWriter()
                                          .PutBytes(kSignature)
                                          .PadTo(28)
                                          .PutLe32(0x0009FFFE)
                                          .PadTo(76)
                                          .PutLe32(1)
                                          .PutLe32(4)
                                          .PutLe32(kFree)
                                          .bytes();
  ExpectRandomTailsAreSafe(CarveOle2, {kSignature, header});
}

}  // namespace
}  // namespace quenrift
