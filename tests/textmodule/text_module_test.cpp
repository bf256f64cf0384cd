/*
 * Checks how the text module is unpacked, loaded from memory and released again. Helpers inflate
 * the embedded image and compress altered copies of it, while others read /proc/self/maps and
 * /proc/self/fd to find what the process holds. The loading tests compare those traces before and
 * after, so a mapping or descriptor left behind shows up. The last group runs the command line
 * program in a shell with a chosen locale and examines its exit status and output.
 */
#include "textmodule/text_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "support/zlib_component.h"
#include "textmodule/embedded_text_module.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

constexpr char kProgramPath[] = "/opt/quenrift/quenrift";
// Linux lists a memory-only file in /proc under "/memfd:" and its given name, followed by "
// (deleted)". The counting helpers therefore match on the beginning.
constexpr char kMemoryFileName[] = "/memfd:quenrift-text-module";

std::vector<uint8_t> Embedded() {
  const std::span<const uint8_t> bytes = EmbeddedTextModule();
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> Inflated(const std::vector<uint8_t>& bytes) {
  TZLB inflater;
  inflater.DecompressToStream(bytes.data(), bytes.size());
  return inflater.Output().Bytes();
}

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& bytes) {
  TZLB deflater;
  deflater.CompressToStream(bytes.data(), bytes.size());
  return deflater.Output().Bytes();
}

// One line of the maps file. The end address is exclusive, and the path stays empty for a mapping
// that has no name.
struct Mapping {
  uintptr_t start = 0;
  uintptr_t end = 0;
  std::string inode;
  std::string path;
};

std::vector<Mapping> MappingsOfThisProcess() {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // start-end perms offset dev inode [path]
    std::istringstream fields(line);
    std::string range, perms, offset, device;
    Mapping mapping;
    fields >> range >> perms >> offset >> device >> mapping.inode;
    // Takes the rest of the line and not one word, since the name holds a space before
    // "(deleted)".
    std::getline(fields >> std::ws, mapping.path);
    // Addresses are hexadecimal without a prefix: "1000-3000" gives 0x1000 and 0x3000.
    mapping.start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    mapping.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    mappings.push_back(mapping);
  }
  return mappings;
}

std::optional<Mapping> MappingHolding(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (const Mapping& mapping : MappingsOfThisProcess()) {
    // The upper bound is left out, because an address equal to it belongs to the next mapping, if
    // there is one.
    if (mapping.start <= at && at < mapping.end) return mapping;
  }
  return std::nullopt;
}

// What of the text module this process holds: its mappings and descriptors.
struct ModuleTraces {
  int mappings = 0;
  int descriptors = 0;
  // Lets a test compare both counts at once with those it took earlier.
  bool operator==(const ModuleTraces&) const = default;
};

ModuleTraces TracesOfTextModules() {
  ModuleTraces traces;
  for (const Mapping& mapping : MappingsOfThisProcess()) {
    if (mapping.path.starts_with(kMemoryFileName)) ++traces.mappings;
  }
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    // With an error code passed in, a link that cannot be read gives an empty path, which matches
    // nothing and is not counted.
    if (fs::read_symlink(entry.path(), ignored).string().starts_with(kMemoryFileName)) ++traces.descriptors;
  }
  return traces;
}

std::optional<TextModule> LoadOrFail(const std::vector<uint8_t>& compressed) {
  std::string error;
  std::optional<TextModule> module = TextModule::Load(compressed, kProgramPath, error);
  // Records a failure but lets the test run on, so callers have to check the result before using
  // the module.
  EXPECT_TRUE(module.has_value()) << error;
  return module;
}

TEST(TextModule, LoadsFromMemoryOnlyWithNoPathOnDisk) {
  const std::optional<TextModule> module = LoadOrFail(Embedded());
  ASSERT_TRUE(module);
  const TextCatalogue& catalogue = module->catalogue();
  ASSERT_NE(catalogue.slots, nullptr);
  ASSERT_NE(catalogue.fontName, nullptr);
  EXPECT_NE(std::string(catalogue.slots[17]), "");

  // The table lives in the module's image, which is mapped from a memory-only
  // file; every mapping of that file carries its memfd name, none a real path.
  const std::optional<Mapping> tableMapping = MappingHolding(catalogue.slots);
  ASSERT_TRUE(tableMapping);
  EXPECT_EQ(tableMapping->path, std::string(kMemoryFileName) + " (deleted)");
  // The font name must come from the same file as the table, so both go away together on release.
  EXPECT_EQ(MappingHolding(catalogue.fontName)->inode, tableMapping->inode);
  int mappingsOfImage = 0;
  for (const Mapping& mapping : MappingsOfThisProcess()) {
    // Modules share one memfd name, so the path cannot tell them apart. The inode picks out the
    // file behind this one.
    if (mapping.inode != tableMapping->inode) continue;
    ++mappingsOfImage;
    EXPECT_EQ(mapping.path, tableMapping->path);
  }
  EXPECT_GE(mappingsOfImage, 2);  // at least code and read-only data
  EXPECT_FALSE(fs::exists(kMemoryFileName));
}

TEST(TextModule, ReleasingUnloadsTheModuleAndClosesItsImage) {
  // Counted first because the process may already hold a module, so the checks look at differences
  // and not at absolute numbers.
  const ModuleTraces before = TracesOfTextModules();
  std::optional<TextModule> module = LoadOrFail(Embedded());
  ASSERT_TRUE(module);
  const ModuleTraces loaded = TracesOfTextModules();
  EXPECT_GT(loaded.mappings, before.mappings);
  // A loaded module keeps exactly one descriptor open on its image.
  EXPECT_EQ(loaded.descriptors, before.descriptors + 1);

  const void* table = module->catalogue().slots;
  module.reset();
  EXPECT_EQ(TracesOfTextModules(), before);
  // After the release the old address is looked up but not read. It may be unmapped or taken over
  // by something else, and both are accepted.
  const std::optional<Mapping> formerPlace = MappingHolding(table);
  if (formerPlace) {
    EXPECT_NE(formerPlace->path, std::string(kMemoryFileName) + " (deleted)");
  }
}

struct BrokenBlobCase {
  const char* what;
  std::vector<uint8_t> blob;
  std::string expectedError;
};

std::vector<uint8_t> WithFlippedByteInTheMiddle(std::vector<uint8_t> bytes) {
  // With a zlib stream the middle lies in the compressed data, away from the header and the check
  // value.
  bytes[bytes.size() / 2] ^= 0x5a;
  return bytes;
}

std::vector<uint8_t> FirstBytes(const std::vector<uint8_t>& bytes, size_t count) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(TextModule, BrokenBlobOrIncompleteModuleGivesOneLineReason) {
  // Just the beginning of this message is fixed, so the cases below are matched as prefixes.
  const std::string damaged = "the text module is damaged: ";
  const std::vector<uint8_t> image = Inflated(Embedded());
  const std::vector<BrokenBlobCase> cases = {
      {"a flipped byte", WithFlippedByteInTheMiddle(Embedded()), damaged},
      {"cut short", FirstBytes(Embedded(), Embedded().size() / 2), damaged},
      {"empty", {}, damaged},
      {"not a zlib stream", {'M', 'Z', 0x90, 0x00, 0x03, 0x00, 0x00, 0x00}, damaged},
      {"a zlib stream of text", Compressed({'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'u', 'l', 'e'}),
       "the text module cannot be loaded: "},
      // The image inflates intact but ends early: in its headers or in a segment.
      {"an image of headers only", Compressed(FirstBytes(image, 64)), "the text module is cut short"},
      {"an image cut in half", Compressed(FirstBytes(image, image.size() / 2)), "the text module is cut short"},
      {"a module without dllGetFace", Compressed(ReadWholeFile(QUENRIFT_MODULE_WITHOUT_GET_FACE)),
       "the text module lacks the entry point dllGetFace"},
  };
  // Taken once for the whole table, so a trace left by any one case fails the comparison at the
  // end.
  const ModuleTraces before = TracesOfTextModules();
  for (const BrokenBlobCase& brokenCase : cases) {
    SCOPED_TRACE(brokenCase.what);
    std::string error;
    EXPECT_FALSE(TextModule::Load(brokenCase.blob, kProgramPath, error).has_value());
    EXPECT_TRUE(error.starts_with(brokenCase.expectedError)) << error;
    EXPECT_NE(error.back(), ' ') << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // A refused module leaves nothing loaded behind.
  EXPECT_EQ(TracesOfTextModules(), before);
}

TEST(TextModule, EachLoadIsItsOwnModuleWhileOthersAreLoadedOrGone) {
  // Modules are opened by their descriptor's /proc path; a name used by a
  // released module, or one still loaded, must not hand back that module.
  const std::vector<uint8_t> incomplete = Compressed(ReadWholeFile(QUENRIFT_MODULE_WITHOUT_GET_FACE));
  std::string error;
  std::optional<TextModule> first = LoadOrFail(Embedded());
  ASSERT_TRUE(first);
  // A refused load comes between two good ones, so its release happens while the first module is
  // still in use.
  EXPECT_FALSE(TextModule::Load(incomplete, kProgramPath, error).has_value());
  std::optional<TextModule> second = LoadOrFail(Embedded());
  ASSERT_TRUE(second);
  // Different inodes prove that the second load got its own image and was not handed the first
  // one.
  EXPECT_NE(MappingHolding(second->catalogue().slots)->inode, MappingHolding(first->catalogue().slots)->inode);

  first.reset();
  second.reset();
  // Cleared so that the message checked below can come only from the last load.
  error.clear();
  // If the system loader handed back an earlier, complete module, dllGetFace would be found and
  // this load would wrongly succeed.
  EXPECT_FALSE(TextModule::Load(incomplete, kProgramPath, error).has_value());
  EXPECT_EQ(error, "the text module lacks the entry point dllGetFace");
}

struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs quenrift-cli with only LANG choosing the language, after the shell
// commands in setup and with the extra environment given.
CliRun RunCli(const std::string& setup, const std::string& extraEnvironment, const std::string& lang,
              const std::string& arguments) {
  ScratchDir scratch;
  CliRun run;
  // The setup text is pasted straight before exec, so it must be empty or end with a semicolon.
  // Its limits and traps end with the subshell, and exec makes the subshell's status that of the
  // program. LC_ALL and LC_MESSAGES are removed because they outrank LANG. The error output is
  // also copied to the shell's own, after the status has been saved, since cat would overwrite it.
  run.status = scratch.Run("( " + setup + " exec env -u LC_ALL -u LC_MESSAGES LANG=" + lang + " " +
                           extraEnvironment + " " + QUENRIFT_CLI + " " + arguments +
                           " ) >cli.out 2>cli.err; status=$?; cat cli.err >&2; exit $status");
  const std::vector<uint8_t> out = scratch.ReadFile("cli.out");
  const std::vector<uint8_t> err = scratch.ReadFile("cli.err");
  run.out.assign(out.begin(), out.end());
  run.err.assign(err.begin(), err.end());
  return run;
}

TEST(TextModuleCli, StartsInEachLanguageOfTheLocale) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zh_CN.UTF-8", "打开文件失败!"},
      {"zh_TW.UTF-8", "打開文件失敗!"},
      {"C", "Failed to open file!"},
      {"en_US.UTF-8", "Failed to open file!"},
  };
  for (const auto& [lang, failedToOpenFile] : cases) {
    // Opening an image that does not exist is a short way to make the program print a text from
    // the module.
    const CliRun run = RunCli("", "", lang, "probe no-such.img");
    EXPECT_EQ(run.status, 1) << lang;
    EXPECT_TRUE(run.err.starts_with("quenrift-cli: " + failedToOpenFile)) << lang << ": " << run.err;
  }
}

TEST(TextModuleCli, ReleasesTheModuleAtExitWithoutLeaks) {
  // The system loader reports, on request, each library it unloads.
  const CliRun run = RunCli("", "LD_DEBUG=files", "C", "--version");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("quenrift-cli ")) << run.out;
  // The loader writes its report to the error output. The name runs to the next space, for example
  // "file=/proc/self/fd/3".
  const size_t opened = run.err.find("file=/proc/self/fd/");
  ASSERT_NE(opened, std::string::npos) << run.err;
  const std::string name = run.err.substr(opened, run.err.find(' ', opened) - opened);
  // The same name must come back in the line about destroying the link map, which shows that this
  // very module was unloaded and not some other library.
  EXPECT_NE(run.err.find(name + " [0];  destroying link map"), std::string::npos) << run.err;
  // Has an effect in builds with the leak checker, which reports on the error output; in others it
  // simply passes.
  EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err;
}

TEST(TextModuleCli, ModuleThatCannotBeLoadedEndsTheProgramWithOneLineBeforeAnyOutput) {
  // A file size limit of 1 KiB, its signal ignored, lets nothing larger be
  // written into any file, memory-only ones included.
  const CliRun run = RunCli("trap '' XFSZ; ulimit -f 1;", "", "zh_CN.UTF-8", "--version");
  EXPECT_EQ(run.status, 1);
  // The message is English although the locale is Chinese, as the translated texts are in the
  // module that could not be loaded.
  EXPECT_EQ(run.err, "quenrift-cli: the text module cannot be placed in memory: File too large\n");
  // Even --version prints nothing, so the module has to be loaded before the program writes its
  // first output.
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace quenrift
