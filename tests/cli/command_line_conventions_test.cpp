// What every command of quenrift-cli shares: --help, exit status 2 for every
// mistake in how it was called, one version, and true words for the targets
// that cannot be used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/cli_runner.h"
#include "helpers/scratch_dir.h"
#include "program_version.h"

namespace quenrift {
namespace {

TEST(CommandLineConventions, EveryCommandTakesHelpAndShowsItsOwnUsage) {
  ScratchDir scratch;
  for (const std::string verb : {"probe", "rescue", "view", "backup"}) {
    for (const std::string& arguments : {verb + " --help", verb + " -h", verb + " image.img --help"}) {
      const CliResult result = RunCli(scratch, arguments);
      EXPECT_EQ(result.status, 0) << arguments << "\n" << result.err;
      EXPECT_EQ(result.out.rfind("Usage:\n  quenrift-cli " + verb + " ", 0), 0u) << arguments << "\n" << result.out;
      EXPECT_NE(result.out.find("Exit status: "), std::string::npos) << arguments;
      EXPECT_EQ(result.err, "") << arguments;
    }
  }
  const CliResult all = RunCli(scratch, "--help");
  EXPECT_EQ(all.status, 0);
  for (const char* verb : {"probe", "rescue", "view", "backup"}) {
    EXPECT_NE(all.out.find(std::string("  quenrift-cli ") + verb + " "), std::string::npos) << verb;
  }
}

struct UsageCase {
  const char* name;
  std::string arguments;
  std::string message;
};

// Each is a mistake in the call itself, told before the source is even
// opened (it does not exist here), with the command's synopsis after it.
TEST(CommandLineConventions, EveryUsageErrorExitsWithTwo) {
  ScratchDir scratch;
  const UsageCase cases[] = {
      {"first not a number", "rescue nowhere.img --out out --first abc", "--first must be a sector number, not abc"},
      {"last not a number", "rescue nowhere.img --out out --last=12x", "--last must be a sector number, not 12x"},
      {"backup first not a number", "backup nowhere.img copy.img --first abc",
       "--first must be a sector number, not abc"},
      {"first given twice", "rescue nowhere.img --out out --first 1 --first 2", "--first is given twice"},
      {"out given twice", "rescue nowhere.img --out a --out=b", "--out is given twice"},
      {"flag given twice", "probe --json nowhere.img --json", "--json is given twice"},
      {"backup last given twice", "backup nowhere.img copy.img --last 5 --last 6", "--last is given twice"},
      {"unknown option of rescue", "rescue nowhere.img --out out --fast", "unknown option for rescue: --fast"},
      {"unknown option of probe", "probe nowhere.img --all", "unknown option for probe: --all"},
      {"view of a word", "view nowhere.img first", "SECTOR must be a sector number, not first"},
      {"unknown command", "salvage nowhere.img", "unknown command: salvage"},
  };
  for (const UsageCase& c : cases) {
    const CliResult result = RunCli(scratch, c.arguments);
    EXPECT_EQ(result.status, 2) << c.name << "\n" << result.err;
    EXPECT_EQ(result.err.rfind("quenrift-cli: " + c.message + "\nUsage:\n", 0), 0u) << c.name << "\n" << result.err;
    EXPECT_EQ(result.out, "") << c.name;
  }
}

// The version the build gives is the one the program says, and the one its
// reports carry.
TEST(CommandLineConventions, OneVersionFromTheBuild) {
  ScratchDir scratch;
  const CliResult result = RunCli(scratch, "--version");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string("quenrift-cli ") + kProgramVersion + "\n");
  scratch.WriteFile("blank.img", std::vector<uint8_t>(512 * 64, 0));
  scratch.RunOrFail("mkdir out");
  ASSERT_EQ(RunCli(scratch, "rescue blank.img --out out --quiet --dfxml run.dfxml").status, 0);
  const auto report = scratch.ReadFile("out/quenrift-report.json");
  EXPECT_NE(std::string(report.begin(), report.end()).find(std::string("\"program\":\"quenrift-cli ") +
                                                           kProgramVersion + "\""),
            std::string::npos);
  const auto dfxml = scratch.ReadFile("run.dfxml");
  EXPECT_NE(std::string(dfxml.begin(), dfxml.end()).find(std::string("<version>") + kProgramVersion + "</version>"),
            std::string::npos);
}

// A folder of the kernel's, where no file can be made, is named as such
// rather than with the system's bare "No such file or directory".
TEST(CommandLineConventions, TargetInTheKernelsProcFolderIsRefusedWithTheReason) {
  ScratchDir scratch;
  scratch.WriteFile("blank.img", std::vector<uint8_t>(512 * 64, 0));
  const CliResult result = RunCli(scratch, "rescue blank.img --out /proc --quiet");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("quenrift-cli: no file can be created in the target folder (/proc: ", 0), 0u)
      << result.err;
  EXPECT_NE(result.err.find("; it is part of the kernel's proc file system, not a disk)\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "");
}

// An empty image has no sector to show, copy or read: each command says so
// instead of working with a last sector of -1.
TEST(CommandLineConventions, EmptySourceIsToldAsEmpty) {
  ScratchDir scratch;
  scratch.WriteFile("empty.img", {});
  scratch.RunOrFail("mkdir out");
  for (const char* arguments :
       {"probe empty.img", "probe --json empty.img", "view empty.img 0", "backup empty.img copy.img",
        "rescue empty.img --out out"}) {
    const CliResult result = RunCli(scratch, arguments);
    EXPECT_EQ(result.status, 1) << arguments;
    EXPECT_EQ(result.err, "quenrift-cli: the source is empty (empty.img: 0 bytes, not one sector)\n") << arguments;
    EXPECT_EQ(result.out, "") << arguments;
  }
  EXPECT_FALSE(scratch.Exists("copy.img"));
}

// A sparse image of 64 GiB takes minutes to read for file starts: the probe
// shows how far it got and stops on Ctrl-C, saying where.
TEST(CommandLineConventions, ProbeOfAHugeSparseImageShowsProgressAndStopsOnCtrlC) {
  ScratchDir scratch;
  scratch.RunOrFail("truncate -s 64G sparse.img");
  ASSERT_EQ(scratch.Run(std::string(QUENRIFT_CLI) +
                        " probe sparse.img >cli.out 2>cli.err & pid=$!; "
                        "until grep -q 'reading file starts' cli.err || ! kill -0 $pid 2>/dev/null; "
                        "do sleep 0.05; done; "
                        "kill -INT $pid; wait $pid; echo $? > status.txt"),
            0);
  const auto status = scratch.ReadFile("status.txt");
  const auto err = scratch.ReadFile("cli.err");
  const std::string errText(err.begin(), err.end());
  EXPECT_EQ(std::string(status.begin(), status.end()), "130\n") << errText;
  EXPECT_EQ(errText.rfind("probe   0.00%  sector ", 0), 0u) << errText;
  EXPECT_NE(errText.find("quenrift-cli: probe stopped at sector "), std::string::npos) << errText;
  EXPECT_NE(errText.find(", before the file starts of the whole source were read\n"), std::string::npos) << errText;
  EXPECT_TRUE(scratch.ReadFile("cli.out").empty());
}

}  // namespace
}  // namespace quenrift
