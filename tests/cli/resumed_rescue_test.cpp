// A run killed (as by SIGKILL or a power cut) or stopped at any point goes
// on with --resume: the files and the report come out as those of a run
// that was never interrupted, and the PDFs it wrote before are kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/split_pdf_volume.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

std::string TextOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::map<std::string, std::vector<uint8_t>> FolderFiles(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename()] = ReadWholeFile(entry.path());
  return files;
}

// The inode of every file of a folder by name: a file written again gets another.
std::map<std::string, ino_t> FolderInodes(const std::string& folder) {
  std::map<std::string, ino_t> inodes;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat status {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0);
    inodes[entry.path().filename()] = status.st_ino;
  }
  return inodes;
}

// The report without the clock times and the phases' seconds.
std::string ReportWithoutTimes(const ScratchDir& dir, const std::string& name) {
  return std::regex_replace(TextOf(dir.ReadFile(name)),
                            std::regex("\"([A-Za-z]+Seconds|started|ended)\":(\"[^\"]*\"|[-0-9.e+]+)"), "");
}

// A FAT32 volume made by mkfs.vfat and mtools: one PDF written in two pieces
// around a live file (with --no-fs it is carved damaged and rebuilt), and
// three more PDFs, each followed by a text file, all PDFs then deleted. The
// uninterrupted run's folder and report are what every resumed run must give.
class ResumedRescue : public testing::Test {
 protected:
  static constexpr char kOptions[] = " --no-fs --quiet";

  void SetUp() override {
    const SplitPdfVolume volume = MakeSplitPdfVolume(dir_, MakeRealPdf(dir_.path(), 7, 3, 30000));
    ASSERT_EQ(volume.image, "volume.img");
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const std::string pdf = "paper" + std::to_string(seed) + ".pdf";
      dir_.WriteFile(pdf, MakeRealPdf(dir_.path(), seed, static_cast<int>(seed), 20000));
      dir_.WriteFile("notes.txt", std::vector<uint8_t>(5000 * seed, 'n'));
      dir_.RunOrFail("mcopy -o -i volume.img " + pdf + " ::/ && mcopy -i volume.img notes.txt ::/notes" +
                     std::to_string(seed) + ".txt && mdel -i volume.img ::/" + pdf);
    }
    fs::create_directory(dir_ / "whole");
    fs::create_directory(dir_ / "out");
    const CliResult whole = RunCli(dir_, std::string("rescue volume.img --out whole --report whole.json") + kOptions);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_NE(whole.out.find("Rebuilt: 1"), std::string::npos) << whole.out;
  }

  // Runs the rescue into out with extra arguments.
  CliResult Rescue(const std::string& extra) const {
    return RunCli(dir_, std::string("rescue volume.img --out out --report out.json") + kOptions + extra);
  }

  void ExpectSameAsWholeRun() const {
    EXPECT_EQ(FolderFiles(dir_ / "out"), FolderFiles(dir_ / "whole"));
    EXPECT_EQ(ReportWithoutTimes(dir_, "out.json"), ReportWithoutTimes(dir_, "whole.json"));
  }

  ScratchDir dir_;
};

struct KillCase {
  const char* what;
  const char* point;  // where the first run ends itself, as a kill would
};

// Killed while surveying, while carving and checking, and between writing a
// new journal and renaming it over the last: each time --resume gives the
// uninterrupted run's files and report, and leaves no journal behind.
TEST_F(ResumedRescue, KilledRunResumedGivesTheUninterruptedResult) {
  const KillCase cases[] = {
      {"during the survey", "segment:3"},
      {"after the last survey segment", "segment:1000000"},
      {"after the first written PDF", "pdf:1"},
      {"after the third written PDF", "pdf:3"},
      {"between a journal's write and its rename", "journal:6"},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    fs::remove(dir_ / "out.json");
    const CliResult killed = Rescue(std::string(" --test-sudden-end ") + c.point);
    if (std::string(c.point) == "segment:1000000") {
      // No such segment: the run ends normally, and nothing is left to resume.
      ASSERT_EQ(killed.status, 0) << killed.err;
      const CliResult nothing = Rescue(" --resume");
      EXPECT_EQ(nothing.status, 1);
      EXPECT_NE(nothing.err.find("nothing to resume"), std::string::npos) << nothing.err;
      ExpectSameAsWholeRun();
      continue;
    }
    ASSERT_EQ(killed.status, 128 + 9) << killed.err;
    ASSERT_TRUE(dir_.Exists("out/quenrift-journal.txt"));
    const CliResult resumed = Rescue(" --resume");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_FALSE(dir_.Exists("out/quenrift-journal.txt"));
    ExpectSameAsWholeRun();
  }
}

// The PDFs a killed run wrote and journaled are kept as they are: the same
// files, not written again.
TEST_F(ResumedRescue, PdfsWrittenBeforeTheKillAreNotWrittenAgain) {
  const CliResult killed = Rescue(" --test-sudden-end pdf:3");
  ASSERT_EQ(killed.status, 128 + 9) << killed.err;
  std::map<std::string, ino_t> before = FolderInodes(dir_ / "out");
  std::erase_if(before, [](const auto& file) { return !file.first.starts_with("TEST_"); });
  ASSERT_EQ(before.size(), 3u);
  const CliResult resumed = RunCli(dir_, std::string("rescue volume.img --out out --report out.json --no-fs --resume"));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("3 PDFs written before are kept"), std::string::npos) << resumed.err;
  const std::map<std::string, ino_t> after = FolderInodes(dir_ / "out");
  for (const auto& [name, inode] : before) {
    // The carve of the split PDF is rebuilt all the same: only it may change.
    if (TextOf(ReadWholeFile(dir_ / ("whole/" + name))) != TextOf(ReadWholeFile(dir_ / ("out/" + name)))) continue;
    EXPECT_EQ(after.at(name), inode) << name << " was written again";
  }
  ExpectSameAsWholeRun();
}

// Stopped during the survey (as by Ctrl-C), the run says where the survey
// stopped, in its report and on stderr, and --resume goes on from there.
TEST_F(ResumedRescue, StoppedRunTellsWhereTheSurveyStoppedAndResumesFromThere) {
  const CliResult stopped = Rescue(" --test-sudden-end stop-after-segment:4");
  ASSERT_EQ(stopped.status, 130) << stopped.err;
  const std::string report = TextOf(dir_.ReadFile("out.json"));
  std::smatch found;
  ASSERT_TRUE(std::regex_search(report, found, std::regex("\"surveyStoppedAtSector\":([0-9]+)"))) << report;
  const std::string sector = found[1];
  EXPECT_GT(std::stoll(sector), 0);
  EXPECT_NE(stopped.err.find("the survey stopped at sector " + sector), std::string::npos) << stopped.err;
  const CliResult resumed = Rescue(" --resume");
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("the survey goes on from sector " + sector), std::string::npos) << resumed.err;
  ExpectSameAsWholeRun();
  EXPECT_EQ(TextOf(dir_.ReadFile("out.json")).find("surveyStoppedAtSector"), std::string::npos);
}

struct RefusalCase {
  const char* what;
  const char* prepare;    // shell commands run in the scratch folder after a killed run
  const char* arguments;  // after "rescue"
  int status;
  const char* says;
};

// --resume refuses, with one clear line, whatever it cannot go on with; a
// journal that lies about its sizes is refused without being believed.
TEST_F(ResumedRescue, ResumeRefusesWhatItCannotGoOnWith) {
  const std::string options = " --out out --report out.json --no-fs";
  const RefusalCase cases[] = {
      {"no journal", "rm out/quenrift-journal.txt", "volume.img", 1,
       "nothing to resume: the target folder holds no journal of a stopped run"},
      {"another source", "cp volume.img other.img && printf 'x' | dd of=other.img bs=1 seek=1000 conv=notrunc 2>/dev/null",
       "other.img", 1, "the journal is of another source (volume.img, "},
      {"other options", "", "volume.img --no-salvage", 1, "the journal is of a run with other options"},
      {"malformed journal", "printf 'quenrift-journal 1\\nsource x\\n' > j && mv j out/quenrift-journal.txt",
       "volume.img", 1, "the journal is malformed"},
      {"segment larger than the journal says",
       "sed -i 's/^\\(segment [0-9]* [0-9]* [0-9]* [0-9]*\\) [0-9]*/\\1 99999999999999999/' out/quenrift-journal.txt",
       "volume.img", 1, "is missing or does not hold what the journal says"},
      {"segment missing", "rm out/quenrift-survey-000001.txt", "volume.img", 1,
       "quenrift-survey-000001.txt is missing or does not hold what the journal says"},
      {"both --resume and --overwrite", "", "volume.img --overwrite", 2,
       "--resume keeps what the stopped run wrote; --overwrite starts over"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    ASSERT_EQ(RunCli(dir_, "rescue volume.img" + options + " --quiet --test-sudden-end segment:3").status, 128 + 9);
    if (*c.prepare != '\0') dir_.RunOrFail(c.prepare);
    const std::map<std::string, std::vector<uint8_t>> before = FolderFiles(dir_ / "out");
    const CliResult refused = RunCli(dir_, std::string("rescue ") + c.arguments + options + " --resume");
    EXPECT_EQ(refused.status, c.status);
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(FolderFiles(dir_ / "out"), before) << "a refused run changed the folder";
  }
}

// A new run is refused while the folder holds a stopped run's journal, and
// says how to go on; --overwrite starts over and gives the whole result.
TEST_F(ResumedRescue, NewRunIntoAFolderWithAJournalIsRefusedUnlessOverwrite) {
  ASSERT_EQ(Rescue(" --test-sudden-end segment:2").status, 128 + 9);
  const CliResult refused = Rescue("");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("holds the journal of a stopped run; --resume goes on with it"), std::string::npos)
      << refused.err;
  const CliResult over = Rescue(" --overwrite");
  ASSERT_EQ(over.status, 0) << over.err;
  EXPECT_EQ(FolderFiles(dir_ / "out"), FolderFiles(dir_ / "whole"));
}

}  // namespace
}  // namespace quenrift
