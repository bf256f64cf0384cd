/*
 * Runs the view and backup commands of the command-line tool on real image files and checks exit
 * status, output and the files left behind. Most tests share a small FAT volume, made afresh for
 * each and also held in memory, so that dumps and copies can be compared with the bytes the tool
 * was given. The interrupt test makes its own 2 GiB source instead, because the copy must still be
 * going on when the signal comes. Refused commands are run from one table, after which the volume
 * and an image that was already there must be unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/cli_runner.h"
#include "helpers/scratch_dir.h"
#include "source/sector_dump.h"

namespace quenrift {
namespace {

constexpr size_t kSectorBytes = 512;

// The dump of one sector of a file, as the viewer would print it.
std::string DumpOfSector(const std::vector<uint8_t>& bytes, size_t sector) {
  // The caller must keep sector inside bytes, as nothing is checked here. Each line gets a line
  // end, the last one too, since the result is compared with the whole of standard output.
  std::string text;
  for (const std::string& line : DumpSector(bytes.data() + sector * kSectorBytes, kSectorBytes)) text += line + "\n";
  return text;
}

// Both ends are included, like --first and --last: 100 to 300 is 201 sectors, bytes 51200 up to
// 154112.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t first, size_t last) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(first * kSectorBytes),
          bytes.begin() + static_cast<std::ptrdiff_t>((last + 1) * kSectorBytes)};
}

class ViewBackupCli : public testing::Test {
 protected:
  // mkfs.vfat counts in blocks of 1024 bytes, so 2048 of them make 4096 sectors. The volume is
  // read into memory last, once the file is on it; read any earlier, it would differ from the
  // image that the tests copy.
  void SetUp() override {
    scratch_.RunOrFail("mkfs.vfat -C volume.img 2048 >/dev/null");
    scratch_.WriteFile("notes.txt", std::vector<uint8_t>(9000, 'n'));
    scratch_.RunOrFail("mcopy -i volume.img notes.txt ::/");
    volume_ = scratch_.ReadFile("volume.img");
  }

  ScratchDir scratch_;
  std::vector<uint8_t> volume_;  // 4096 sectors
};

TEST_F(ViewBackupCli, ViewPrintsTheDumpOfOneSector) {
  // The first two sectors and the last one; 4096, one further, is among the refused cases below.
  for (const size_t sector : {0u, 1u, 4095u}) {
    const CliResult result = RunCli(scratch_, "view volume.img " + std::to_string(sector));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, DumpOfSector(volume_, sector)) << "sector " << sector;
  }
  const CliResult boot = RunCli(scratch_, "view volume.img 0");
  // These checks do not go through DumpSector, so they hold the printed form itself in place: a
  // first line of 117 characters, then the row for offset 000, starting with EB, the jump
  // instruction that opens a FAT boot sector.
  EXPECT_EQ(boot.out.substr(0, boot.out.find('\n')).size(), 117u);
  EXPECT_NE(boot.out.find("\n000: EB"), std::string::npos) << boot.out;
}

TEST_F(ViewBackupCli, BackupCopiesTheWholeSourceByDefault) {
  const CliResult result = RunCli(scratch_, "backup volume.img copy.img");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(scratch_.ReadFile("copy.img"), volume_);
  EXPECT_EQ(scratch_.ReadFile("volume.img"), volume_) << "the source is only read";
  // Progress and the closing message are looked for on standard error.
  EXPECT_NE(result.err.find("backup  sector 0  0.00%"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("quenrift-cli: Finished!"), std::string::npos) << result.err;
  // The copy is a source like the original.
  const CliResult probe = RunCli(scratch_, "probe --json copy.img");
  EXPECT_EQ(probe.out, RunCli(scratch_, "probe --json volume.img").out);
}

TEST_F(ViewBackupCli, BackupCopiesTheGivenRange) {
  // An option's value may follow after a space or an equals sign, and both forms are used here.
  // Without --last the copy runs to the end of the source, so --first 4095 gives a single sector.
  const CliResult result = RunCli(scratch_, "backup volume.img part.img --first 100 --last=300");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(scratch_.ReadFile("part.img"), Slice(volume_, 100, 300));
  ASSERT_EQ(RunCli(scratch_, "backup volume.img tail.img --first 4095").status, 0);
  EXPECT_EQ(scratch_.ReadFile("tail.img"), Slice(volume_, 4095, 4095));
}

// Ctrl-C during a backup: the image is cut to the sectors copied, so that no
// unfinished image passes for a whole one, and the last line says so; the
// window's question whether to delete it is not asked.
TEST(BackupInterrupt, CtrlCLeavesTheImageCutToTheSectorsCopied) {
  // conv=notrunc matters below: without it dd would cut big.img down to the 1 MiB it writes, and
  // the copy could be over before the signal.
  ScratchDir scratch;
  // Sparse, so the source costs no space and takes seconds to copy; marked
  // bytes at its start show that what is copied is what was read.
  scratch.RunOrFail("truncate -s 2G big.img && head -c 1048576 /dev/urandom | dd of=big.img conv=notrunc status=none");
  // The loop waits about ten seconds at most for the first blocks. A shell without job control
  // starts background commands with SIGINT ignored, so the tool has to set its own handler for the
  // signal to count. The last command is an echo, so the status returned here is not the tool's;
  // that one goes into status.txt.
  const int status = scratch.Run(
      std::string(QUENRIFT_CLI) +
      " backup big.img copy.img 2>cli.err & pid=$!; "
      // Once the copy has written something, the image has blocks of its own.
      "for i in $(seq 1000); do [ \"$(stat -c %b copy.img 2>/dev/null || echo 0)\" -gt 0 ] && break; sleep 0.01; done; "
      "kill -INT $pid; wait $pid; echo $? > status.txt");
  ASSERT_EQ(status, 0);
  const std::vector<uint8_t> statusText = scratch.ReadFile("status.txt");
  const std::vector<uint8_t> errText = scratch.ReadFile("cli.err");
  const std::string err(errText.begin(), errText.end());
  // Has to come before the check of the status, because a run that ended for lack of space was
  // never interrupted.
  if (err.find("No enough free space") != std::string::npos) GTEST_SKIP() << "no room for a 2 GiB image here";
  // 130 is 128 plus 2, the number of SIGINT. A process killed outright by the signal would give
  // the same through wait, so the message checked next is what shows an orderly stop.
  ASSERT_EQ(std::string(statusText.begin(), statusText.end()), "130\n") << err;

  const std::string said = "quenrift-cli: Stopped: the image holds only the sectors copied so far. (copy.img: ";
  const size_t at = err.find(said);
  ASSERT_NE(at, std::string::npos) << err;
  // Nobody can answer a question here: none is asked.
  EXPECT_EQ(err.find("delete target file?"), std::string::npos) << err;
  // stoll reads the digits right after the opening parenthesis, file name and colon, and stops at
  // the space before "sectors copied".
  const int64_t sectors = std::stoll(err.substr(at + said.size()));
  EXPECT_NE(err.find(" sectors copied, from sector 0)\n", at), std::string::npos) << err;
  const int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(scratch / "copy.img"));
  EXPECT_GT(sectors, 0);
  EXPECT_EQ(bytes, sectors * 512);
  // Less than the whole source, or the signal came too late and the test has shown nothing.
  EXPECT_LT(bytes, int64_t{2} << 30);
  // The copy is shorter than the source, so cmp is limited to its length; otherwise it would
  // report the early end as a difference.
  EXPECT_EQ(scratch.Run("cmp -n " + std::to_string(bytes) + " copy.img big.img"), 0);
}

// The message is only the start of what must follow the tool's name, so a case may leave out the
// details at the end.
struct ErrorCase {
  const char* name;
  std::string arguments;
  int status;
  std::string message;
};

TEST_F(ViewBackupCli, ErrorsAreOneClearLineWithTheirStatus) {
  scratch_.WriteFile("taken.img", std::vector<uint8_t>(100, 't'));
  const std::string notOverwritten = "the image file exists already and is not overwritten";
  // Status 2 is for arguments that cannot be understood, 1 for a well-formed request that cannot
  // be carried out. So "first" as a sector gives 2, while -3 is read as a number, not as an
  // option, and gives 1 for being out of range.
  const ErrorCase cases[] = {
      {"view past the last sector", "view volume.img 4096", 1, "Invalid sector range! (\"4096\", last sector 4095)"},
      {"view of text", "view volume.img first", 2, "SECTOR must be a sector number, not first"},
      {"view of a negative sector", "view volume.img -3", 1, "Invalid sector range!"},
      {"view without a sector", "view volume.img", 2, "view needs a SECTOR"},
      {"view with an option", "view volume.img 0 --json", 2, "unknown option for view: --json"},
      {"view of a missing source", "view nowhere.img 0", 1, "Failed to open file! (nowhere.img: No such file"},
      {"backup past the end", "backup volume.img out.img --last 4096", 1, "Invalid sector range!"},
      {"backup backwards", "backup volume.img out.img --first 9 --last 3", 1, "Invalid sector range!"},
      {"backup over an existing file", "backup volume.img taken.img", 1, notOverwritten},
      {"backup onto the source", "backup volume.img volume.img", 1, notOverwritten},
      {"backup into a missing folder", "backup volume.img no-such-folder/out.img", 1,
       "Failed to open file! (no-such-folder/out.img: its folder no-such-folder does not exist)"},
      {"backup into the kernel's folder", "backup volume.img /proc/out.img", 1,
       "Failed to open file! (/proc/out.img: No such file or directory; it is part of the kernel's proc file system"},
      {"backup without an image", "backup volume.img", 2, "backup needs an IMAGE"},
      {"backup with an unknown option", "backup volume.img out.img --quiet", 2, "unknown option for backup"},
      {"backup of a missing source", "backup nowhere.img out.img", 1, "Failed to open file!"},
  };
  for (const ErrorCase& c : cases) {
    const CliResult result = RunCli(scratch_, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.err;
    EXPECT_NE(result.err.find("quenrift-cli: " + c.message), std::string::npos) << c.name << "\n" << result.err;
    EXPECT_TRUE(result.out.empty()) << c.name;
  }
  // Checked once after all the cases: no refused backup may have touched an existing file or left
  // a new out.img behind.
  EXPECT_EQ(scratch_.ReadFile("taken.img"), std::vector<uint8_t>(100, 't'));
  EXPECT_EQ(scratch_.ReadFile("volume.img"), volume_);
  EXPECT_FALSE(scratch_.Exists("out.img"));
}

}  // namespace
}  // namespace quenrift
