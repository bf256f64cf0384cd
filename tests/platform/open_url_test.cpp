#include "platform/open_url.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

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

TEST(OpenUrl, RefusesAnythingButAWebAddressWithoutStartingTheOpener) {
  ScratchDir scratch;
  const std::string marker = scratch / "started";
  const std::string opener = scratch / "opener.sh";
  const std::string script = "#!/bin/sh\ntouch '" + marker + "'\n";
  scratch.WriteFile("opener.sh", std::vector<uint8_t>(script.begin(), script.end()));
  ::chmod(opener.c_str(), 0755);
  EXPECT_FALSE(OpenWebAddress("file:///etc/passwd", opener));
  EXPECT_FALSE(OpenWebAddress("-x", opener));
  EXPECT_FALSE(scratch.Exists("started"));
}

TEST(OpenUrl, HandsTheAddressToTheOpenerAsOneArgumentWithoutAShell) {
  ScratchDir scratch;
  // The opener writes its arguments into a pipe that the test reads, so the
  // test waits exactly until the opener has run.
  const std::string pipe = scratch / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string script = "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + pipe + "'\n";
  scratch.WriteFile("opener.sh", std::vector<uint8_t>(script.begin(), script.end()));
  const std::string opener = scratch / "opener.sh";
  ::chmod(opener.c_str(), 0755);

  // A shell would split this at ; and & and run $(id).
  const std::string address = "https://quenrift.example/?a=1;b=2&c=$(id)";
  ASSERT_TRUE(OpenWebAddress(address, opener));
  const int fd = ::open(pipe.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string received;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  EXPECT_EQ(received, "1|" + address + "|");
}

TEST(OpenUrl, AnOpenerThatIsNotThereIsReportedAsNotStarted) {
  EXPECT_FALSE(OpenWebAddress("https://quenrift.example", "/nonexistent/opener"));
}

}  // namespace
}  // namespace quenrift
