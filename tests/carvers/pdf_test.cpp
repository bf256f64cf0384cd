/*
 * Runs CarvePdf on test media and checks its results together: the file written to a scratch
 * folder, the sectors claimed, and what the run and its observer recorded. A typical test places a
 * document, points the run at the folder with Aim, carves at the byte offset of a sector and looks
 * for the file under the name that PdfFileName derives from that offset. Sectors claimed before
 * the call belong to other files and must keep their claims.
 */
#include "carvers/pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/test_medium.h"

namespace quenrift {
namespace {

class PdfCarver : public ::testing::Test {
 protected:
  // The slash is needed because the file name is appended directly to targetFolder. This has to
  // run before CarvePdf, which writes there.
  void Aim(TestMedium& medium) { medium.run().targetFolder = folder.path() + "/"; }
  ScratchDir folder;
};

TEST(PdfFileName, SevenBase36DigitsOfTheOffsetIn512ByteUnits) {
  // The offset is divided by 512 and the quotient written in base 36: 1048576 / 512 = 2048 = 1 *
  // 1296 + 20 * 36 + 32, which gives 1, K, W. 78364164096 is 36 to the 7th power, so it adds to
  // the eighth digit alone and the remaining 37 is written as 11.
  const struct {
    int64_t offset;
    const char* name;
  } cases[] = {
      {0, "TEST_0000000.PDF"},
      {1048576, "TEST_00001KW.PDF"},
      {512 * 35, "TEST_000000Z.PDF"},
      {511, "TEST_0000000.PDF"},
      {int64_t{78364164096} * 512 + 512 * 37, "TEST_0000011.PDF"},  // only the 7 lowest digits are kept
  };
  for (const auto& c : cases) EXPECT_EQ(PdfFileName(c.offset), c.name) << c.offset;
}

TEST_F(PdfCarver, WritesTheDocumentUnderItsOffsetName) {
  TestMedium medium(2200);
  Aim(medium);
  const std::vector<uint8_t> pdf = MakeSimplePdf(1, 3000);
  medium.Place(2048, pdf);
  CarvePdf(medium.run(), 2048 * 512);
  EXPECT_EQ(medium.run().rescuedCount, 1u);
  EXPECT_EQ(folder.ReadFile("TEST_00001KW.PDF"), pdf);
  // Subtracting one keeps a document that ends exactly at a sector's end from counting the sector
  // after it: 1,024 bytes end in sector 2049, not 2050.
  const SectorNumber lastSector = 2048 + static_cast<SectorNumber>((pdf.size() - 1) / 512);
  for (SectorNumber sector = 2040; sector < 2070; ++sector) {
    EXPECT_EQ(medium.claims().IsClaimed(sector), sector >= 2048 && sector <= lastSector) << sector;
  }
}

TEST_F(PdfCarver, StepsOverSectorsOtherFilesOwn) {
  TestMedium medium(64);
  Aim(medium);
  const std::vector<uint8_t> pdf = MakeSimplePdf(2, 4000);
  const std::vector<SectorNumber> taken{5, 6, 9};
  for (SectorNumber sector : taken) medium.claims().SetClaim(sector);
  // The foreign sectors hold bytes of their own, so reading one by mistake would show in the
  // written file.
  medium.Place(5, std::vector<uint8_t>(512 * 2, 0xAB));
  medium.Place(9, std::vector<uint8_t>(512, 0xCD));
  medium.PlaceAround(3, pdf, taken);
  CarvePdf(medium.run(), 3 * 512);
  EXPECT_EQ(folder.ReadFile("TEST_0000003.PDF"), pdf);
  // Both ends of a run are included: 2 + 2 + 5 = 9 sectors, with gaps at 5 to 6 and at 9.
  EXPECT_EQ(medium.observer().lastRuns, (std::vector<SectorRun>{{3, 4}, {7, 8}, {10, 14}}));
}

TEST_F(PdfCarver, SectorTakenOnlyToSeeTheEndIsGivenBack) {
  TestMedium medium(32);
  Aim(medium);
  // The document ends exactly at a sector's end: the next sector is read to
  // see that nothing but the end follows, then released.
  std::vector<uint8_t> pdf = BytesOf("%PDF-1.4\n");
  const std::string trailer = "\nstartxref\n9\n%%EOF\n";
  // 1,005 bytes and the 19-byte trailer make 1,024, so the document fills sectors 4 and 5.
  pdf.resize(1024 - trailer.size(), 'x');
  pdf.insert(pdf.end(), trailer.begin(), trailer.end());
  medium.Place(4, pdf);
  medium.Place(6, BytesOf("next file"));
  CarvePdf(medium.run(), 4 * 512);
  EXPECT_EQ(folder.ReadFile("TEST_0000004.PDF"), pdf);
  EXPECT_TRUE(medium.claims().IsClaimed(5));
  EXPECT_FALSE(medium.claims().IsClaimed(6));
}

TEST_F(PdfCarver, ClaimsTheRestOfTheLastCluster) {
  TestMedium medium(64, /*sectorsPerCluster=*/8);
  Aim(medium);
  const std::vector<uint8_t> pdf = MakeSimplePdf(3, 700);  // three sectors
  // Sector 16 starts a cluster of 8. The document fills 16 to 18, and 19 to 23 are claimed with it
  // although they hold none of its bytes.
  medium.Place(16, pdf);
  CarvePdf(medium.run(), 16 * 512);
  ASSERT_EQ(medium.run().rescuedCount, 1u);
  for (SectorNumber sector = 0; sector < 64; ++sector) {
    EXPECT_EQ(medium.claims().IsClaimed(sector), sector >= 16 && sector < 24) << sector;
  }
}

struct FailureCase {
  const char* name;
  std::vector<uint8_t> medium;  // placed at sector 2 of a medium just large enough
};

TEST_F(PdfCarver, FailuresWriteNothingAndLeaveNoClaims) {
  std::vector<uint8_t> noEnd = MakeSimplePdf(4, 2000);
  noEnd.resize(noEnd.size() - 12);  // the "%%EOF" is gone
  std::vector<uint8_t> eofAtSourceEnd = BytesOf("%PDF-1.4\n");
  const std::string trailer = "\nstartxref\n9\n%%EOF";
  // 1,006 bytes and the 18-byte trailer fill two sectors exactly, so the medium ends right behind
  // "%%EOF".
  eofAtSourceEnd.resize(1024 - trailer.size(), ' ');
  eofAtSourceEnd.insert(eofAtSourceEnd.end(), trailer.begin(), trailer.end());
  std::vector<uint8_t> notPdf = MakeSimplePdf(5, 100);
  notPdf[1] = 'Q';
  const FailureCase cases[] = {{"no trailer before the end", noEnd},
                               {"%%EOF is the last byte of the source", eofAtSourceEnd},
                               {"signature not there on reading again", notPdf}};
  for (const FailureCase& c : cases) {
    TestMedium medium(2 + static_cast<SectorNumber>((c.medium.size() + 511) / 512));
    Aim(medium);
    medium.Place(2, c.medium);
    // This earlier claim shows that a failed attempt gives back its own sectors and does not clear
    // the whole map.
    medium.claims().SetClaim(0);
    const ClaimMap before = medium.claims();
    CarvePdf(medium.run(), 2 * 512);
    EXPECT_EQ(medium.claims(), before) << c.name;
    EXPECT_EQ(medium.run().rescuedCount, 0u) << c.name;
    EXPECT_FALSE(folder.Exists("TEST_0000002.PDF")) << c.name;
  }
}

TEST_F(PdfCarver, UnreadableSectorIsWrittenAsZerosAndNamedWithTheFile) {
  TestMedium medium(32);
  Aim(medium);
  std::vector<uint8_t> pdf = MakeSimplePdf(6, 3000);
  medium.Place(1, pdf);
  // The document starts at sector 1, so sector 5 holds its bytes 2,048 to 2,559, the range zeroed
  // in the expected copy below.
  medium.volume().FailBytes(5 * 512, 5 * 512);
  CarvePdf(medium.run(), 512);
  std::fill_n(pdf.begin() + 4 * 512, 512, uint8_t{0});
  EXPECT_EQ(folder.ReadFile("TEST_0000001.PDF"), pdf);
  ASSERT_EQ(medium.run().written.size(), 1u);
  EXPECT_EQ(medium.run().written[0].unreadable, (std::vector<SectorRun>{{5, 5}}));
  EXPECT_TRUE(medium.claims().IsClaimed(5)) << "the sector is the PDF's";
}

TEST_F(PdfCarver, MoreThanTheLoadLimitLeavesNoFileAndNoClaims) {
  // The limit of 100 MiB is 204,800 sectors. The medium has 204,864 and the trailer goes to sector
  // 204,856, so it is there to be found and the limit is what stops the search.
  const SectorNumber sectors = 104857600 / 512 + 64;
  TestMedium medium(sectors);
  Aim(medium);
  medium.Place(0, BytesOf("%PDF-1.4\n"));
  // The trailer lies just past the limit.
  medium.Place(sectors - 8, BytesOf("\nstartxref\n9\n%%EOF\n\n"));
  CarvePdf(medium.run(), 0);
  EXPECT_EQ(medium.run().rescuedCount, 0u);
  EXPECT_FALSE(folder.Exists("TEST_0000000.PDF"));
  EXPECT_FALSE(medium.claims().IsClaimed(0));
  EXPECT_FALSE(medium.claims().IsClaimed(sectors - 9));
}

TEST_F(PdfCarver, AFileThatCannotBeWrittenIsNotCounted) {
  TestMedium medium(32);
  // This folder is not created, so the document is found but its file cannot be opened.
  medium.run().targetFolder = folder.path() + "/missing-folder/";
  medium.Place(1, MakeSimplePdf(7, 600));
  CarvePdf(medium.run(), 512);
  EXPECT_EQ(medium.run().rescuedCount, 0u);
  ASSERT_EQ(medium.observer().writeFailed.size(), 1u);
  EXPECT_EQ(medium.observer().writeFailed[0], folder.path() + "/missing-folder/TEST_0000001.PDF");
  // The sectors are still the document's: an earlier PDF must not absorb them.
  EXPECT_TRUE(medium.claims().IsClaimed(1));
}

TEST_F(PdfCarver, ClaimedHitIsPassedOver) {
  TestMedium medium(16);
  Aim(medium);
  medium.Place(1, MakeSimplePdf(8, 600));
  medium.claims().SetClaim(1);
  // An unchanged read count shows that the claim is checked before the medium is touched.
  const int64_t readsBefore = medium.volume().Reads();
  CarvePdf(medium.run(), 512);
  EXPECT_EQ(medium.volume().Reads(), readsBefore);
  EXPECT_FALSE(folder.Exists("TEST_0000001.PDF"));
}

TEST_F(PdfCarver, RealGhostscriptPdfComesBackByteForByte) {
  ScratchDir work;
  const std::vector<uint8_t> pdf = MakeRealPdf(work.path(), 11, 2, 30000);
  // The 40 spare sectors cover the start at sector 2, the four taken sectors and the partly filled
  // last one.
  const SectorNumber sectors = static_cast<SectorNumber>(pdf.size() / 512) + 40;
  TestMedium medium(sectors);
  Aim(medium);
  const std::vector<SectorNumber> taken{10, 11, 12, 30};
  for (SectorNumber sector : taken) medium.claims().SetClaim(sector);
  medium.PlaceAround(2, pdf, taken);
  CarvePdf(medium.run(), 2 * 512);
  EXPECT_EQ(folder.ReadFile("TEST_0000002.PDF"), pdf);
}

}  // namespace
}  // namespace quenrift
