// The Debian package of this build, made by the same install rules as
// `make package`: what it holds and declares, and that the tools which read
// its manual page, desktop entry and shell completion take them as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "helpers/tool_output_cache.h"
#include "program_version.h"

namespace quenrift {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The first group of every match of pattern in text.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

// Every "--option" a text names.
std::set<std::string> OptionsIn(const std::string& text) {
  const std::vector<std::string> options = Matches(text, "(--[a-z][a-z-]*[a-z])");
  return {options.begin(), options.end()};
}

// The commands whose synopsis the usage text gives.
std::vector<std::string> CommandsIn(const std::string& usage) {
  return Matches(usage, "\n  quenrift-cli ([a-z]+) ");
}

// A manual page's source with roff's minus signs read as the hyphens a user types.
std::string AsTyped(const std::string& roff) { return std::regex_replace(roff, std::regex(R"(\\-)"), "-"); }

// The lines of a manual page's source from the heading line up to the next
// heading of the same or a higher level, as typed.
std::string ManualSection(const std::string& roff, const std::string& heading) {
  std::string section;
  bool inside = false;
  for (const std::string& line : Lines(AsTyped(roff))) {
    const bool isHeading = line.starts_with(".SH ") || (heading.starts_with(".SS ") && line.starts_with(".SS "));
    if (isHeading) inside = line == heading;
    if (inside) section += line + "\n";
  }
  return section;
}

// The package, built by CPack from this build's install tree (once per ctest
// run) and unpacked into a scratch folder.
class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    MadeByTool(scratch_.path(),
               std::string(QUENRIFT_CPACK) + " --config " + QUENRIFT_PACKAGE_CONFIG +
                   " -B cpack && mv cpack/quenrift_*.deb quenrift.deb",
               {}, "quenrift.deb");
    scratch_.RunOrFail("dpkg-deb -x quenrift.deb root");
  }

  // What the packaged quenrift-cli prints for these arguments.
  std::string Cli(const std::string& arguments) const {
    return scratch_.Output("LC_ALL=C root/usr/bin/quenrift-cli " + arguments);
  }

  std::string ControlField(const std::string& field) const {
    return WithoutLineEnd(scratch_.Output("dpkg-deb -f quenrift.deb " + field));
  }

  // Where the dynamic linker finds each library the program names itself;
  // those it loads through them are their own packages' to declare.
  std::vector<std::string> DirectLibraries(const std::string& program) const {
    const std::string found = scratch_.Output("ldd " + program);
    std::vector<std::string> paths;
    for (const std::string& name : Matches(scratch_.Output("readelf -d " + program), R"(\(NEEDED\).*\[(.*)\])")) {
      const std::string escaped = std::regex_replace(name, std::regex(R"([.+])"), R"(\$&)");
      std::smatch path;
      if (std::regex_search(found, path, std::regex("\t" + escaped + " => (/\\S+)"))) {
        paths.push_back(path[1]);
      } else {
        ADD_FAILURE() << name << " not found for " << program;
      }
    }
    return paths;
  }

  // The installed packages that ship the library under the name the linker
  // found it by, leading to the same file (not a namesake of another architecture).
  std::set<std::string> PackagesHolding(const std::string& library) const {
    const std::filesystem::path file = std::filesystem::canonical(library);
    std::set<std::string> packages;
    const std::string name = std::filesystem::path(library).filename().string();
    for (const std::string& line : Lines(scratch_.Output("dpkg -S '*/" + name + "'"))) {
      const size_t split = line.rfind(": ");
      if (split == std::string::npos) continue;
      const std::filesystem::path shipped = line.substr(split + 2);
      if (!std::filesystem::exists(shipped) || std::filesystem::canonical(shipped) != file) continue;
      for (const std::string& owner : Matches(line.substr(0, split), "([^ ,:]+)(?::[a-z0-9]+)?(?:, |$)")) {
        packages.insert(owner);
      }
    }
    return packages;
  }

  // The words the packaged completion offers when the user presses Tab after
  // typing words, the last being the word under the cursor.
  std::set<std::string> Completions(const std::vector<std::string>& words) const {
    std::string typed;
    for (const std::string& word : words) typed += " '" + word + "'";
    const std::string script =
        "source /usr/share/bash-completion/bash_completion\n"
        "source root/usr/share/bash-completion/completions/quenrift-cli\n"
        "function=$(complete -p quenrift-cli | sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p')\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
        "\"$function\" quenrift-cli \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    scratch_.WriteFile("complete.sh", {script.begin(), script.end()});
    std::set<std::string> offered;
    for (const std::string& line : Lines(scratch_.Output("bash complete.sh quenrift-cli" + typed))) {
      if (!line.empty()) offered.insert(line);
    }
    return offered;
  }

  ScratchDir scratch_;
};

TEST_F(DebianPackage, HoldsBothProgramsTheirManualPagesDesktopEntryIconAndCompletion) {
  // Each entry's mode and owner by its path ("./usr/bin/quenrift -> ..." for a link).
  std::map<std::string, std::string> modes;
  for (const std::string& line : Lines(scratch_.Output("dpkg-deb -c quenrift.deb"))) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time;
    std::getline(fields >> std::ws, path);
    modes[path] = mode + " " + owner;
  }
  const std::map<std::string, std::string> expected = {
      {"./usr/bin/quenrift-cli", "-rwxr-xr-x root/root"},
      {"./usr/bin/quenrift -> ../lib/quenrift/quenrift", "lrwxrwxrwx root/root"},
      {"./usr/lib/quenrift/quenrift", "-rwxr-xr-x root/root"},
      {"./usr/lib/quenrift/Quenrift.dll", "-rw-r--r-- root/root"},
      {"./usr/share/man/man1/quenrift-cli.1.gz", "-rw-r--r-- root/root"},
      {"./usr/share/man/man1/quenrift.1.gz", "-rw-r--r-- root/root"},
      {"./usr/share/applications/quenrift.desktop", "-rw-r--r-- root/root"},
      {"./usr/share/icons/hicolor/scalable/apps/quenrift.svg", "-rw-r--r-- root/root"},
      {"./usr/share/bash-completion/completions/quenrift-cli", "-rw-r--r-- root/root"},
  };
  for (const auto& [path, mode] : modes) {
    if (path.ends_with("/")) {
      // Every folder readable by all, whatever the umask of the build.
      EXPECT_EQ(mode, "drwxr-xr-x root/root") << path;
    } else {
      EXPECT_TRUE(expected.contains(path)) << "unexpected " << path;
    }
  }
  for (const auto& [path, mode] : expected) EXPECT_EQ(modes[path], mode) << path;
  // The window finds its branding file beside the program the link leads to.
  EXPECT_TRUE(scratch_.Exists("root/usr/lib/quenrift/Quenrift.dll"));
  EXPECT_EQ(scratch_.Output("readlink -f root/usr/bin/quenrift"),
            scratch_.Output("readlink -f root/usr/lib/quenrift/quenrift"));
  EXPECT_EQ(Cli("--version"), std::string("quenrift-cli ") + kProgramVersion + "\n");
}

TEST_F(DebianPackage, DeclaresTheBuildsVersionAndThePackageOfEveryLibraryItsProgramsLoad) {
  EXPECT_EQ(ControlField("Package"), "quenrift");
  EXPECT_EQ(ControlField("Version"), kProgramVersion);
  EXPECT_EQ(ControlField("Architecture"), WithoutLineEnd(scratch_.Output("dpkg --print-architecture")));
  const std::string depends = ControlField("Depends");
  const std::vector<std::string> names = Matches(depends, "(?:^|, )([a-z0-9][a-z0-9+.-]+)");
  const std::set<std::string> declared(names.begin(), names.end());
  for (const char* program : {"root/usr/bin/quenrift-cli", "root/usr/lib/quenrift/quenrift"}) {
    const std::vector<std::string> libraries = DirectLibraries(program);
    ASSERT_FALSE(libraries.empty()) << program;
    for (const std::string& library : libraries) {
      const std::set<std::string> packages = PackagesHolding(library);
      EXPECT_FALSE(packages.empty()) << library;
      for (const std::string& package : packages) {
        EXPECT_TRUE(declared.contains(package)) << program << " loads " << library << " of " << package
                                                << ", not in " << depends;
      }
    }
  }
}

TEST_F(DebianPackage, ManualPageRendersCleanlyAndTellsEveryOptionAndExitStatusOfTheHelp) {
  const std::string page = "root/usr/share/man/man1/quenrift-cli.1.gz";
  scratch_.RunOrFail("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + page + " >rendered 2>warnings");
  EXPECT_EQ(scratch_.Output("cat warnings"), "");
  const std::string rendered = scratch_.Output("cat rendered");
  // Its NAME line as apropos and whatis find it.
  const std::string indexed = scratch_.Output("lexgrog " + page);
  EXPECT_TRUE(std::regex_match(indexed, std::regex(".*: \"quenrift-cli - .*PDF documents.*\"\n"))) << indexed;
  EXPECT_NE(rendered.find(std::string("quenrift ") + kProgramVersion), std::string::npos) << rendered;

  const std::string roff = scratch_.Output("zcat " + page);
  const std::string help = Cli("--help");
  for (const std::string& option : OptionsIn(help)) {
    EXPECT_NE(AsTyped(roff).find(option), std::string::npos) << option;
  }
  // Each command's options in the command's own part of the page.
  for (const std::string& command : CommandsIn(help)) {
    const std::string section = ManualSection(roff, ".SS " + command);
    ASSERT_FALSE(section.empty()) << command;
    for (const std::string& option : OptionsIn(Cli(command + " --help"))) {
      EXPECT_NE(section.find(option), std::string::npos) << option << " of " << command;
    }
  }
  // The exit statuses, in the order the help gives them.
  const std::string exitHelp = help.substr(help.find("Exit status:"));
  const std::vector<std::string> helpStatuses = Matches(exitHelp, "(?:: |, )([0-9]+) [a-z]");
  const std::vector<std::string> pageStatuses = Matches(ManualSection(roff, ".SH EXIT STATUS"), "\\.B ([0-9]+)\\n");
  EXPECT_FALSE(helpStatuses.empty()) << help;
  EXPECT_EQ(pageStatuses, helpStatuses);
}

TEST_F(DebianPackage, DesktopEntryValidatesAndNamesTheProgramAndIconThePackageHolds) {
  const std::string entry = "root/usr/share/applications/quenrift.desktop";
  EXPECT_EQ(scratch_.Output("desktop-file-validate " + entry + " 2>&1"), "");
  const std::string text = scratch_.Output("cat " + entry);
  std::smatch exec;
  std::smatch icon;
  ASSERT_TRUE(std::regex_search(text, exec, std::regex("\nExec=([^ \n]+)")));
  ASSERT_TRUE(std::regex_search(text, icon, std::regex("\nIcon=([^\n]+)")));
  EXPECT_TRUE(scratch_.Exists("root/usr/bin/" + exec[1].str())) << exec[1];
  EXPECT_TRUE(scratch_.Exists("root/usr/share/icons/hicolor/scalable/apps/" + icon[1].str() + ".svg")) << icon[1];
  EXPECT_EQ(scratch_.Run("xmllint --noout root/usr/share/icons/hicolor/scalable/apps/" + icon[1].str() + ".svg"),
            0);
}

TEST_F(DebianPackage, BashCompletionOffersTheCommandsEachCommandsOptionsAndTheirValues) {
  const std::string help = Cli("--help");
  const std::vector<std::string> commands = CommandsIn(help);
  std::set<std::string> firstWords(commands.begin(), commands.end());
  firstWords.insert({"--help", "--version"});
  EXPECT_EQ(Completions({""}), firstWords);

  for (const std::string& command : commands) {
    std::set<std::string> options = OptionsIn(Cli(command + " --help"));
    options.insert("--help");
    EXPECT_EQ(Completions({command, "--"}), options) << command;
  }
  // Each option whose synopsis lists its values, as "--reason deleted|formatted|repartitioned",
  // given as a word of its own or after "=".
  const std::vector<std::string> choices = Matches(help, "(--[a-z-]+ [A-Za-z0-9]+(?:\\|[A-Za-z0-9]+)+)");
  ASSERT_FALSE(choices.empty()) << help;
  for (const std::string& choice : choices) {
    const std::string option = choice.substr(0, choice.find(' '));
    const std::vector<std::string> listed = Matches(choice.substr(choice.find(' ')), "([A-Za-z0-9]+)");
    const std::set<std::string> values(listed.begin(), listed.end());
    EXPECT_EQ(Completions({"rescue", "image.img", option, ""}), values) << option;
    const std::string last = listed.back();
    std::set<std::string> sharingItsStart;
    for (const std::string& value : values) {
      if (value.starts_with(last.substr(0, 1))) sharingItsStart.insert(value);
    }
    EXPECT_EQ(Completions({"rescue", "image.img", option + "=" + last.substr(0, 1)}), sharingItsStart) << option;
  }
}

}  // namespace
}  // namespace quenrift
