// The source is only ever read: what is not a disk is refused at once, and no
// target (folder, report, backup image) may lie on the source or be it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOnSource = "Dest folder can't be on source drive!";

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(SourceGuardCli, SourcesThatAreNotDisksAreRefusedAtOnce) {
  ScratchDir scratch;
  scratch.RunOrFail("mkfifo fifo && mkdir out folder");
  struct Case {
    const char* source;
    const char* named;
  };
  for (const Case& c : {Case{"fifo", "a FIFO"}, Case{"/dev/zero", "a character device"},
                        Case{"/dev/urandom", "a character device"}, Case{"folder", "a folder"}}) {
    // Nobody writes to the FIFO: an open that waited for a writer would hang
    // until the timeout ends it with status 124.
    const int status = scratch.Run("LC_ALL=C LANG=C timeout 20 " + std::string(QUENRIFT_CLI) + " rescue " +
                                   c.source + " --out out --quiet 2>err.txt");
    EXPECT_EQ(status, 1) << c.source;
    const std::string err = Text(scratch.ReadFile("err.txt"));
    EXPECT_NE(err.find("Failed to open file!"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string(c.source) + ": " + c.named + " cannot be read like a disk"), std::string::npos)
        << err;
  }
  EXPECT_TRUE(fs::is_empty(scratch / "out"));
}

// A FAT volume holding one deleted PDF, and an empty target folder.
class GuardedVolume : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.RunOrFail("mkfs.vfat -C volume.img 8192 >/dev/null");
    scratch_.WriteFile("paper.pdf", MakeSimplePdf(5, 30000));
    scratch_.RunOrFail("mcopy -i volume.img paper.pdf ::/ && mdel -i volume.img ::/paper.pdf");
    scratch_.RunOrFail("mkdir out && sha256sum volume.img > before.sha");
  }
  void ExpectSourceUntouched() const { EXPECT_EQ(scratch_.Run("sha256sum -c --quiet before.sha"), 0); }

  ScratchDir scratch_;
};

TEST_F(GuardedVolume, LinkToTheSourceInTheTargetFolderIsRefusedWhateverItsName) {
  for (const char* link : {"ln volume.img out/TEST_0000000.PDF", "ln volume.img out/notes.txt",
                           "ln -s ../volume.img out/TEST_0000001.PDF"}) {
    scratch_.RunOrFail(std::string(link));
    const CliResult result = RunCli(scratch_, "rescue volume.img --out out --quiet");
    EXPECT_EQ(result.status, 1) << link;
    EXPECT_NE(result.err.find(kOnSource), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("is the source volume.img"), std::string::npos) << result.err;
    scratch_.RunOrFail("rm out/*");
  }
  ExpectSourceUntouched();
}

TEST_F(GuardedVolume, ReportThatWouldBeTheSourceIsRefusedBeforeTheRun) {
  scratch_.RunOrFail("ln volume.img report.json");
  for (const char* report : {"volume.img", "report.json"}) {
    const CliResult result = RunCli(scratch_, std::string("rescue volume.img --out out --quiet --report ") + report);
    EXPECT_EQ(result.status, 1) << report;
    EXPECT_NE(result.err.find(kOnSource), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(std::string(report) + " is the source volume.img"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(scratch_ / "out")) << "nothing was rescued";
  }
  ExpectSourceUntouched();
}

TEST_F(GuardedVolume, PdfEndingInAPartialLastSectorIsRescuedWhole) {
  const std::vector<uint8_t> pdf = MakeSimplePdf(8, 40000);
  ASSERT_NE(pdf.size() % 512, 0u);
  scratch_.WriteFile("saved.pdf.img", pdf);

  const CliResult result = RunCli(scratch_, "rescue saved.pdf.img --out out --quiet --report report.json");

  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Rescued file 1\nIntact: 1, Rebuilt: 0, Damaged: 0\n");
  EXPECT_EQ(scratch_.ReadFile("out/TEST_0000000.PDF"), pdf);
  const std::string report = Text(scratch_.ReadFile("report.json"));
  EXPECT_NE(report.find("\"unreadableSectors\":0,\"unreadableRanges\":[]"), std::string::npos) << report;
  EXPECT_EQ(report.find("sourceEndedAtSector"), std::string::npos) << report;
}

// The image is attached to a loop device and its file system mounted, with
// the target folder inside: a rescue would write into the source image.
class MountedSource : public testing::TestWithParam<const char*> {};

TEST_P(MountedSource, TargetInsideTheMountedSourceImageIsRefused) {
  const std::string kind = GetParam();
  ScratchDir scratch;
  scratch.RunOrFail("truncate -s 16M volume.img && mkdir mnt elsewhere");
  scratch.RunOrFail(kind == "vfat" ? "mkfs.vfat volume.img >/dev/null" : "mkfs.ext4 -q volume.img");
  if (scratch.Run("losetup -f --show volume.img > loop.txt") != 0) {
    GTEST_SKIP() << "no loop device can be attached here (losetup needs root)";
  }
  const std::string loop = Text(scratch.ReadFile("loop.txt")).substr(0, scratch.ReadFile("loop.txt").size() - 1);
  if (scratch.Run("mount " + loop + " mnt && mkdir mnt/out") != 0) {
    scratch.Run("losetup -d " + loop);
    GTEST_SKIP() << "a " << kind << " file system cannot be mounted here";
  }
  const CliResult rescue = RunCli(scratch, "rescue volume.img --out mnt/out --quiet");
  const CliResult backup = RunCli(scratch, "backup volume.img mnt/out/copy.img");
  const CliResult report = RunCli(scratch, "rescue volume.img --out elsewhere --quiet --report mnt/report.json");
  const bool empty = fs::is_empty(scratch / "mnt/out") && !fs::exists(scratch / "mnt/report.json");
  scratch.Run("umount mnt; losetup -d " + loop);

  EXPECT_EQ(rescue.status, 1);
  EXPECT_NE(rescue.err.find(kOnSource), std::string::npos) << rescue.err;
  EXPECT_NE(rescue.err.find("mnt/out is on " + loop + ", which holds the source volume.img"), std::string::npos)
      << rescue.err;
  EXPECT_EQ(backup.status, 1);
  EXPECT_NE(backup.err.find("Can't save IMG file on source drive!"), std::string::npos) << backup.err;
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.err.find(kOnSource), std::string::npos) << report.err;
  EXPECT_TRUE(empty) << "nothing was written inside the source image";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MountedSource, testing::Values("vfat", "ext4"));

// As in a chroot or a container: the system's device tables (/sys) are not
// there, or show paths of another root. The loop device is asked for the
// numbers of its file through its node; where even the node is missing,
// nothing can be learned, and the target is refused rather than guessed at.
TEST(MountedSourceWithoutSys, TargetInsideTheMountedSourceImageIsRefused) {
  ScratchDir scratch;
  scratch.RunOrFail("truncate -s 16M volume.img && mkdir mnt && mkfs.ext4 -q volume.img");
  if (scratch.Run("unshare -m true") != 0) GTEST_SKIP() << "no mount namespace can be made here (needs root)";
  if (scratch.Run("losetup -f --show volume.img > loop.txt") != 0) {
    GTEST_SKIP() << "no loop device can be attached here (losetup needs root)";
  }
  const std::string loop = Text(scratch.ReadFile("loop.txt")).substr(0, scratch.ReadFile("loop.txt").size() - 1);
  if (scratch.Run("mount " + loop + " mnt && mkdir mnt/out") != 0) {
    scratch.Run("losetup -d " + loop);
    GTEST_SKIP() << "the file system cannot be mounted here";
  }
  const std::string rescue = std::string(QUENRIFT_CLI) + " rescue volume.img --out mnt/out --quiet";
  // In a private mount namespace, an empty /sys, then an empty /dev as well.
  const int withNode =
      scratch.Run("unshare -m sh -c 'mount -t tmpfs none /sys && LC_ALL=C " + rescue + "' >node.out 2>node.err");
  const int withoutNode = scratch.Run("unshare -m sh -c 'mount -t tmpfs none /sys && mount -t tmpfs none /dev && "
                                      "LC_ALL=C " + rescue + "' >none.out 2>none.err");
  const bool empty = fs::is_empty(scratch / "mnt/out");
  scratch.Run("umount mnt; losetup -d " + loop);

  const std::string nodeErr = Text(scratch.ReadFile("node.err"));
  EXPECT_EQ(withNode, 1) << nodeErr;
  EXPECT_NE(nodeErr.find(kOnSource), std::string::npos) << nodeErr;
  EXPECT_NE(nodeErr.find("mnt/out is on " + loop + ", which holds the source volume.img"), std::string::npos)
      << nodeErr;
  const std::string noneErr = Text(scratch.ReadFile("none.err"));
  EXPECT_EQ(withoutNode, 1) << noneErr;
  EXPECT_NE(noneErr.find("whose backing file cannot be learned here"), std::string::npos) << noneErr;
  EXPECT_TRUE(empty) << "nothing was written inside the source image";
}

}  // namespace
}  // namespace quenrift
