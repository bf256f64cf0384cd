/*
 * Runs the program's rescue and probe commands as a user would and judges them by exit status,
 * printed text and the files left behind. Each test builds its image in a scratch folder of its
 * own, with mkfs.vfat and mtools or as raw bytes, and creates the target folder first, since a
 * missing one is an error. The rescue tests cover deleted, cut off and split PDFs as well as
 * refused arguments. The tests that read phase lines leave out --quiet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/split_pdf_volume.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// Compares files by content alone, because rescued files don't carry their original names. A
// multiset ignores the order in which the directory is listed but still counts duplicates, so a
// PDF written twice would show up as a difference.
std::multiset<std::vector<uint8_t>> ContentsOfFolder(const std::string& folder) {
  std::multiset<std::vector<uint8_t>> contents;
  for (const auto& entry : fs::directory_iterator(folder)) contents.insert(ReadWholeFile(entry.path().string()));
  return contents;
}

// Takes PDFs through copy, deletion and rescue, and expects the same bytes back, the old names in
// the output and an unchanged source image.
TEST(RescueCli, DeletedPdfsOnARealFat32VolumeComeBackByteIdentical) {
  ScratchDir scratch;
  std::multiset<std::vector<uint8_t>> originals;
  scratch.RunOrFail("mkfs.vfat -F 32 -C volume.img 65536 >/dev/null");
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    std::vector<uint8_t> pdf = MakeRealPdf(scratch.path(), seed, static_cast<int>(seed), 20000 * static_cast<int>(seed));
    originals.insert(pdf);
    scratch.WriteFile("paper" + std::to_string(seed) + ".pdf", pdf);
    // The text files are never deleted. They lie among the PDFs as live data that must not turn up
    // in the target folder.
    scratch.WriteFile("notes" + std::to_string(seed) + ".txt", std::vector<uint8_t>(3000 * seed, 'n'));
    scratch.RunOrFail("mcopy -i volume.img paper" + std::to_string(seed) + ".pdf notes" + std::to_string(seed) +
                      ".txt ::/");
  }
  // All copies are made before the first deletion, so no later file can be placed over a deleted
  // PDF's clusters.
  scratch.RunOrFail("mdel -i volume.img ::/paper1.pdf ::/paper2.pdf ::/paper3.pdf");
  scratch.RunOrFail("sha256sum volume.img > before.sha");
  fs::create_directory(scratch / "out");

  // Naming the report keeps it outside out, whose whole content is compared with the originals
  // below.
  const CliResult result = RunCli(scratch, "rescue volume.img --out out --quiet --report report.json");
  ASSERT_EQ(result.status, 0) << result.err;
  // The counts, then a line for each file with the name the volume still
  // gives it (FAT keeps a deleted name without its first letter).
  EXPECT_EQ(result.out.rfind("Rescued file 3\nIntact: 3, Rebuilt: 0, Damaged: 0\n", 0), 0u) << result.out;
  // Two lines of counts and one for each of the three files make five line ends, so an extra line
  // fails here.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 5) << result.out;
  for (const char* named : {".PDF: /_aper1.pdf\n", ".PDF: /_aper2.pdf\n", ".PDF: /_aper3.pdf\n"}) {
    EXPECT_NE(result.out.find(named), std::string::npos) << result.out;
  }
  EXPECT_EQ(ContentsOfFolder(scratch / "out"), originals);
  // The source was only read.
  scratch.RunOrFail("sha256sum -c before.sha");
  const auto report = scratch.ReadFile("report.json");
  const std::string text(report.begin(), report.end());
  EXPECT_NE(text.find("\"rescued\":3"), std::string::npos) << text;
  // The key 22 is the hit type that the report's own table names pdf, so this is the count of
  // three PDFs.
  EXPECT_NE(text.find("\"22\":3"), std::string::npos) << text;
  EXPECT_NE(text.find("\"runs\":[["), std::string::npos) << text;
  EXPECT_NE(text.find("\"state\":\"intact\""), std::string::npos) << text;
}

// Without a terminal the progress comes as lines now and then; each phase
// that ends leaves one line saying so, in the order they ran.
TEST(RescueCli, EachFinishedPhaseLeavesOneLine) {
  ScratchDir scratch;
  scratch.RunOrFail("mkfs.vfat -F 32 -C volume.img 65536 >/dev/null");
  scratch.WriteFile("paper.pdf", MakeRealPdf(scratch.path(), 5, 1, 10000));
  scratch.RunOrFail("mcopy -i volume.img paper.pdf ::/ && mdel -i volume.img ::/paper.pdf");
  fs::create_directory(scratch / "out");
  const CliResult result = RunCli(scratch, "rescue volume.img --out out");
  ASSERT_EQ(result.status, 0) << result.err;
  // The phase name is padded to a common width, which is why carve and check are followed by three
  // spaces and survey by two.
  const size_t survey = result.err.find("survey  done in ");
  const size_t carve = result.err.find("carve   done in ");
  const size_t check = result.err.find("check   done in ");
  ASSERT_NE(survey, std::string::npos) << result.err;
  ASSERT_NE(carve, std::string::npos) << result.err;
  ASSERT_NE(check, std::string::npos) << result.err;
  EXPECT_LT(survey, carve);
  EXPECT_LT(carve, check);
  EXPECT_NE(result.err.find("PDFs found 1\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("rescued 1\n"), std::string::npos) << result.err;
  // The search starts at the end of the check's line, so it finds any phase line that follows. A
  // rebuild line would be one, but this PDF is intact and needs none.
  EXPECT_EQ(result.err.find("done in", result.err.find('\n', check)), std::string::npos)
      << "one line per phase: " << result.err;
}

// The image has 64 sectors, or 32768 bytes, and the PDF starts at sector 8, byte 4096. Only its
// first 28672 bytes fit, so its end is missing from the source.
TEST(RescueCli, PdfRunningPastTheEndOfTheSourceLeavesNoFile) {
  ScratchDir scratch;
  std::vector<uint8_t> image(512 * 64, 0);
  std::vector<uint8_t> pdf = MakeSimplePdf(9, 40000);
  std::copy(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(image.size() - 512 * 8), image.begin() + 512 * 8);
  scratch.WriteFile("cut.img", image);
  fs::create_directory(scratch / "out");
  const CliResult result = RunCli(scratch, "rescue cut.img --out out --quiet");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Rescued file 0\nIntact: 0, Rebuilt: 0, Damaged: 0\n");
  std::vector<std::string> written;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch / "out")) {
    written.push_back(entry.path().filename().string());
  }
  // No --report is given, so the JSON report goes to the target folder under its default name. It
  // must be the only file there.
  EXPECT_EQ(written, std::vector<std::string>{"quenrift-report.json"});
}

// A PDF the check finds damaged is rebuilt in a phase of its own, which
// leaves its line after the check's.
TEST(RescueCli, TheRebuildIsAPhaseOfItsOwn) {
  ScratchDir scratch;
  // The helper turns a single PDF into a volume where it lies in pieces, so that carving it
  // straight through gives a damaged file.
  const SplitPdfVolume volume = MakeSplitPdfVolume(scratch, MakeRealPdf(scratch.path(), 3, 2, 30000));
  fs::create_directory(scratch / "out");
  // Without the file system the carve takes the live file in; the rebuild steps over it.
  const CliResult result = RunCli(scratch, "rescue " + volume.image + " --out out --no-fs");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Rescued file 1\nIntact: 0, Rebuilt: 1, Damaged: 0\n");
  const size_t check = result.err.find("check   done in ");
  const size_t rebuild = result.err.find("rebuild done in ");
  ASSERT_NE(check, std::string::npos) << result.err;
  ASSERT_NE(rebuild, std::string::npos) << result.err;
  EXPECT_LT(check, rebuild);
  // Searching from the rebuild's line on keeps text printed by an earlier phase from satisfying
  // this.
  EXPECT_NE(result.err.find("rebuilt 1\n", rebuild), std::string::npos) << result.err;
}

// One refused command line. Status 2 stands for arguments that are wrong in themselves, such as a
// missing option, a malformed value or a useless combination; status 1 for a source, folder or
// sector range that can't be used. The message is only a part of the expected stderr text.
struct ErrorCase {
  const char* name;
  std::string arguments;
  int status;
  std::string message;
};

TEST(RescueCli, ErrorsAreOneClearLineWithTheirStatus) {
  ScratchDir scratch;
  // The 100 sectors are numbered 0 to 99, so --last 100 in the table is the first value past the
  // end.
  scratch.WriteFile("small.img", std::vector<uint8_t>(512 * 100, 0));
  // A real FAT volume is needed for the case where the reason does not allow a cluster size to be
  // chosen.
  scratch.RunOrFail("mkfs.vfat -C fat.img 1024 >/dev/null");
  fs::create_directory(scratch / "out");
  const ErrorCase cases[] = {
      {"missing source", "rescue nowhere.img --out out", 1, "Failed to open file! (nowhere.img: No such file"},
      {"missing target folder", "rescue small.img --out no-such-folder", 1,
       "the target folder does not exist (no-such-folder)"},
      {"target folder a file", "rescue small.img --out small.img", 1, "--out names a file, not a folder (small.img)"},
      {"range past the end", "rescue small.img --out out --last 100", 1, "invalid sector range!"},
      {"range not a number", "rescue small.img --out out --first x", 2, "--first must be a sector number, not x"},
      {"range backwards", "rescue small.img --out out --first 9 --last 3", 1, "invalid sector range!"},
      {"no target folder given", "rescue small.img", 2, "rescue needs --out DIR"},
      {"unknown reason", "rescue small.img --out out --reason lost", 2, "--reason must be"},
      {"unknown cluster size", "rescue small.img --out out --reason formatted --cluster 3K", 2, "--cluster must be"},
      {"cluster size locked by the reason", "rescue fat.img --out out --cluster 4K", 2,
       "only be chosen with --reason formatted"},
      {"search effort without a check", "rescue small.img --out out --no-check --rebuild-effort 9", 2,
       "--rebuild-effort has no use with --no-check"},
      {"rebuild switched off twice", "rescue small.img --out out --no-check --no-rebuild", 2,
       "--no-rebuild has no use with --no-check"},
      {"report in a missing folder", "rescue small.img --out out --report no-such-folder/report.json", 1,
       "the report's folder does not exist (no-such-folder/report.json)"},
      {"search effort out of range", "rescue small.img --out out --rebuild-effort 0", 2,
       "--rebuild-effort must be a whole number from 1 to 1000"},
      {"unknown command", "salvage small.img", 2, "unknown command: salvage"},
      {"probe of a missing source", "probe nowhere.img", 1, "Failed to open file!"},
  };
  for (const ErrorCase& c : cases) {
    const CliResult result = RunCli(scratch, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.err;
    EXPECT_NE(result.err.find("quenrift-cli: "), std::string::npos) << c.name;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << "\n" << result.err;
  }
}

// Mounts a volume through a loop device and names the mount as the target for a rescue of that
// same device. Where attaching or mounting isn't permitted, the test is skipped.
TEST(RescueCli, TargetFolderOnTheSourceDeviceIsRefused) {
  ScratchDir scratch;
  scratch.RunOrFail("mkfs.vfat -C volume.img 8192 >/dev/null");
  if (scratch.Run("losetup -f --show -r volume.img > loop.txt") != 0) {
    GTEST_SKIP() << "no loop device can be attached here";
  }
  const auto name = scratch.ReadFile("loop.txt");
  // losetup ends the device name with a newline, which has to go before the name is put into
  // further shell commands.
  const std::string device(name.begin(), name.end() - 1);
  const bool mounted = scratch.Run("mkdir mnt && mount -o ro " + device + " mnt") == 0;
  CliResult result;
  if (mounted) result = RunCli(scratch, "rescue " + device + " --out mnt");
  // Cleaning up comes before any skip or check, so the loop device is detached however the test
  // ends. The semicolon lets losetup run even when umount fails because nothing was mounted.
  scratch.Run("umount mnt; losetup -d " + device);
  if (!mounted) GTEST_SKIP() << "the loop device cannot be mounted here";
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Dest folder can't be on source drive!"), std::string::npos) << result.err;
}

TEST(ProbeCli, JsonGivesTheGeometryOfARealVolume) {
  ScratchDir scratch;
  scratch.RunOrFail("mkfs.vfat -F 16 -s 4 -C volume.img 32768 >/dev/null");
  const CliResult result = RunCli(scratch, "probe --json volume.img");
  ASSERT_EQ(result.status, 0) << result.err;
  // The image of 32768 KiB holds 65536 sectors of 512 bytes, so the last one is 65535. The 4 comes
  // from the -s option given to mkfs.vfat.
  EXPECT_NE(result.out.find("\"bytesPerSector\":512,\"lastSector\":65535,\"sectorsPerCluster\":4,"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\"clusterSizeFrom\":\"boot sector\",\"fileSystem\":\"FAT\"}"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("fsKind"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace quenrift
