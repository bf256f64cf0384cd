/*
 * Checks which addresses and folders are handed to an outside opener program, and exactly what
 * that program receives. The openers are shell scripts written into a scratch directory. One
 * leaves a marker file, whose absence shows that a refused address started nothing; the other
 * reports its arguments through a named pipe, which shows that an accepted address arrives whole.
 * Folders take the same route as file URLs of their resolved paths.
 */
#include "platform/open_url.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <string>

#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

// The scheme counts in either case, something must follow the two slashes, and a space or line
// break rules an address out wherever it stands, even in front.
TEST(OpenUrl, OnlyHttpAndHttpsAddressesAreWebAddresses) {
  const struct {
    const char* address;
    bool isWebAddress;
  } cases[] = {
      {"https://quenrift.example", true},
      {"http://quenrift.example/download?x=1", true},
      {"HTTPS://QUENRIFT.EXAMPLE", true},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"--help", false},
      {"ftp://quenrift.example", false},
      {"https://quenrift.example/a b", false},
      {"https://quenrift.example\n--version", false},
      {"", false},
      {" https://quenrift.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.isWebAddress) << c.address;
}

// An opener in scratch that leaves the file "started" there when it runs.
std::string MarkingOpener(const ScratchDir& scratch) {
  const std::string script = "#!/bin/sh\ntouch '" + scratch / "started" + "'\n";
  scratch.WriteFile("opener.sh", std::vector<uint8_t>(script.begin(), script.end()));
  const std::string opener = scratch / "opener.sh";
  ::chmod(opener.c_str(), 0755);
  return opener;
}

TEST(OpenUrl, RefusesAnythingButAWebAddressWithoutStartingTheOpener) {
  ScratchDir scratch;
  const std::string opener = MarkingOpener(scratch);
  EXPECT_FALSE(OpenWebAddress("file:///etc/passwd", opener));
  // An opener could take an argument that begins with a dash for an option.
  EXPECT_FALSE(OpenWebAddress("-x", opener));
  EXPECT_FALSE(scratch.Exists("started"));
}

// An opener that writes its argument count and arguments into a pipe that
// the test reads, so the test waits exactly until the opener has run.
class RecordingOpener {
 public:
  RecordingOpener() : pipe_(scratch_ / "pipe"), path_(scratch_ / "opener.sh") {
    EXPECT_EQ(::mkfifo(pipe_.c_str(), 0600), 0);
    // The shell's printf repeats its format until the arguments run out, so the count and each
    // argument get a bar of their own. One argument x gives "1|x|"; the same text split in two
    // would give "2|a|b|".
    const std::string script = "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + pipe_ + "'\n";
    scratch_.WriteFile("opener.sh", std::vector<uint8_t>(script.begin(), script.end()));
    ::chmod(path_.c_str(), 0755);
  }

  const std::string& path() const { return path_; }

  // What the opener was given, as "count|argument|".
  std::string Received() const {
    // Opening a pipe to read blocks until a writer opens it, and read returns 0 once the writer
    // has closed it. Without a started opener this would wait forever, so callers first assert
    // that the opening call returned true.
    const int fd = ::open(pipe_.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    std::string received;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return received;
  }

 private:
  // Must stay the first member: pipe_ and path_ are built from it, and members are initialised in
  // the order of their declaration.
  ScratchDir scratch_;
  std::string pipe_;
  std::string path_;
};

TEST(OpenUrl, HandsTheAddressToTheOpenerAsOneArgumentWithoutAShell) {
  const RecordingOpener opener;
  // A shell would split this at ; and & and run $(id).
  const std::string address = "https://quenrift.example/?a=1;b=2&c=$(id)";
  ASSERT_TRUE(OpenWebAddress(address, opener.path()));
  EXPECT_EQ(opener.Received(), "1|" + address + "|");
}

TEST(OpenUrl, FileUrlsEncodeEveryByteThatCouldBeReadAsSyntax) {
  // Slashes stay as separators and letters and digits stay as they are, while other bytes here
  // become a percent sign and two hex digits. Encoding goes by byte and not by character, so the
  // two Chinese characters, three UTF-8 bytes each, give six escapes.
  const struct {
    std::string path;
    std::string url;
  } cases[] = {
      {"/home/ann/rescued", "file:///home/ann/rescued"},
      {"/srv/a b/#1?x=%", "file:///srv/a%20b/%231%3Fx%3D%25"},
      {"/data/恢复", "file:///data/%E6%81%A2%E5%A4%8D"},
      {"/tmp/semi;colon&$(id)", "file:///tmp/semi%3Bcolon%26%24%28id%29"},
      {"/", "file:///"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUrl(c.path), c.url) << c.path;
}

TEST(OpenUrl, OpenFolderGivesTheOpenerOnlyTheRealFoldersFileUrl) {
  ScratchDir scratch;
  ASSERT_EQ(::mkdir((scratch / "out #2").c_str(), 0700), 0);
  char resolved[PATH_MAX];
  // The expected path is resolved too, because the scratch directory may itself be reached through
  // a link.
  ASSERT_NE(::realpath((scratch / "out #2").c_str(), resolved), nullptr);
  const RecordingOpener opener;
  // A trailing separator and a detour through ".." lead to the same folder.
  ASSERT_TRUE(OpenFolder(scratch / "out #2/../out #2/", opener.path()));
  EXPECT_EQ(opener.Received(), "1|" + FileUrl(resolved) + "|");
}

TEST(OpenUrl, OpenFolderRefusesWhatIsNoFolderWithoutStartingTheOpener) {
  ScratchDir scratch;
  scratch.WriteFile("paper.pdf", std::vector<uint8_t>{'%', 'P', 'D', 'F'});
  const std::string opener = MarkingOpener(scratch);
  // A file that exists is refused like a missing one, since the opener would open the document and
  // not a folder.
  EXPECT_FALSE(OpenFolder(scratch / "paper.pdf", opener));
  EXPECT_FALSE(OpenFolder(scratch / "missing", opener));
  EXPECT_FALSE(OpenFolder("", opener));
  EXPECT_FALSE(scratch.Exists("started"));
}

TEST(OpenUrl, AnOpenerThatIsNotThereIsReportedAsNotStarted) {
  // The address is acceptable, so false can only come from the opener failing to start.
  EXPECT_FALSE(OpenWebAddress("https://quenrift.example", "/nonexistent/opener"));
}

}  // namespace
}  // namespace quenrift
