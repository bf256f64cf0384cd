/*
 * Checks the file functions against real files in a scratch directory: telling files from folders,
 * creating, removing, probing and moving bytes. Errors are expected as errno values, either
 * returned directly with 0 for success or held in an OpenedFile whose fd is then empty. Several
 * tests look at the directory after the return value, because a refused call must also leave
 * names, bytes and modes as they were.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "helpers/scratch_dir.h"
#include "platform/file_io.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link would give its own mode and not its target's. The mask keeps the
// permission, set-id and sticky bits and drops the file type. A failed lstat fails the test but
// does not stop it.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(FileSystem, TellsFilesFromFoldersAndMissingPaths) {
  ScratchDir scratch;
  scratch.WriteFile("file.bin", {1});
  fs::create_directory(scratch / "folder");
  fs::create_symlink("file.bin", scratch / "link");
  EXPECT_TRUE(FileExists(scratch / "file.bin"));
  // The question follows the link to file.bin, whereas RemoveFile below refuses a link.
  EXPECT_TRUE(FileExists(scratch / "link"));
  EXPECT_FALSE(FileExists(scratch / "folder"));
  EXPECT_FALSE(FileExists(scratch / "missing"));
  EXPECT_TRUE(IsDirectory(scratch / "folder"));
  EXPECT_FALSE(IsDirectory(scratch / "file.bin"));
  EXPECT_FALSE(IsDirectory(scratch / "missing"));
}

TEST(FileSystem, RemovesOnlyRegularFiles) {
  ScratchDir scratch;
  scratch.WriteFile("target.bin", {1, 2});
  fs::create_symlink("target.bin", scratch / "link");
  fs::create_directory(scratch / "folder");
  EXPECT_EQ(RemoveFile(scratch / "link"), EPERM);
  EXPECT_EQ(RemoveFile(scratch / "folder"), EPERM);
  // Permissions cannot be what stops this: run as root, a plain unlink would take the device node,
  // so the refusal has to come from looking at the file's type.
  EXPECT_EQ(RemoveFile("/dev/null"), EPERM);
  EXPECT_TRUE(fs::is_symlink(scratch / "link"));
  EXPECT_EQ(scratch.ReadFile("target.bin"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(RemoveFile(scratch / "target.bin"), 0);
  EXPECT_FALSE(scratch.Exists("target.bin"));
  // A name that is gone gives ENOENT, which keeps it apart from the EPERM of something that is
  // there but is no regular file.
  EXPECT_EQ(RemoveFile(scratch / "target.bin"), ENOENT);
}

TEST(FileSystem, CreatesOnlyNewFilesWithMode0644) {
  ScratchDir scratch;
  // The mask belongs to the whole process. It is fixed here so that the result does not hang on
  // the caller's setting (077 would take the group and other bits off a mode given to open), and
  // put back at once for the tests that follow.
  const mode_t previousMask = ::umask(022);
  OpenedFile created = CreateNewFile(scratch / "new.bin");
  ::umask(previousMask);
  ASSERT_TRUE(created.fd);
  EXPECT_EQ(ModeOf(scratch / "new.bin"), 0644u);
  EXPECT_EQ(CreateNewFile(scratch / "new.bin").error, EEXIST) << "not even a file this process made is reopened";
}

// Whatever a name leads to, a file there already, a second name of one, a
// link to one or a link to nothing, creation under it fails and leaves it.
TEST(FileSystem, CreationRefusesEveryNameThatIsTakenAndLeavesItAlone) {
  ScratchDir scratch;
  scratch.WriteFile("victim.bin", {7, 7});
  ::chmod((scratch / "victim.bin").c_str(), 0444);
  // Each name is taken in a different way. The dangling link is the subtle one: an open that
  // creates without O_EXCL follows it and makes nowhere.bin, which the last expectation would
  // catch.
  scratch.RunOrFail("ln victim.bin hard-link && ln -s victim.bin to-victim && ln -s nowhere.bin dangling");
  for (const char* name : {"victim.bin", "hard-link", "to-victim", "dangling"}) {
    SCOPED_TRACE(name);
    const OpenedFile opened = CreateNewFile(scratch / name);
    EXPECT_FALSE(opened.fd);
    EXPECT_EQ(opened.error, EEXIST);
  }
  EXPECT_EQ(scratch.ReadFile("victim.bin"), (std::vector<uint8_t>{7, 7}));
  EXPECT_EQ(ModeOf(scratch / "victim.bin"), 0444u);
  EXPECT_FALSE(scratch.Exists("nowhere.bin"));
}

TEST(FileSystem, UniqueFilesGetNamesOfTheirOwnBesideTakenOnes) {
  ScratchDir scratch;
  std::string first;
  std::string second;
  const OpenedFile a = CreateUniqueFile(scratch.path(), ".part-", ".new", first);
  // The trailing slash is deliberate, as a folder may be spelled either way. The file named by
  // first is still there, so this call has to settle on another name.
  const OpenedFile b = CreateUniqueFile(scratch.path() + "/", ".part-", ".new", second);
  ASSERT_TRUE(a.fd && b.fd);
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(scratch.path()));
  EXPECT_TRUE(fs::path(first).filename().string().starts_with(".part-"));
  EXPECT_TRUE(first.ends_with(".new"));
  std::string missing;
  // No other name could help when the folder itself is missing, so the error comes back to the
  // caller.
  EXPECT_EQ(CreateUniqueFile(scratch / "no-such-folder", "x", "", missing).error, ENOENT);
}

// However the probe finds its answer, the folder must be empty afterwards. A missing folder and a
// file in a folder's place give different errors, so a caller can tell them apart.
TEST(FileSystem, ProbeOfAFolderLeavesNothingBehind) {
  ScratchDir scratch;
  fs::create_directory(scratch / "out");
  EXPECT_EQ(ProbeFolderWritable(scratch / "out"), 0);
  EXPECT_TRUE(fs::is_empty(scratch / "out"));
  EXPECT_EQ(ProbeFolderWritable(scratch / "missing"), ENOENT);
  scratch.WriteFile("file.bin", {1});
  EXPECT_EQ(ProbeFolderWritable(scratch / "file.bin"), ENOTDIR);
}

// Removing a name takes a file's name or a link, never the bytes behind a
// second name or what the link leads to.
TEST(FileSystem, RemovingANameLeavesOtherNamesAndLinkTargets) {
  ScratchDir scratch;
  scratch.WriteFile("source.img", {1, 2, 3});
  scratch.RunOrFail("ln source.img hard-link && ln -s source.img soft-link && mkdir folder");
  EXPECT_EQ(RemoveName(scratch / "hard-link"), 0);
  EXPECT_EQ(RemoveName(scratch / "soft-link"), 0);
  EXPECT_EQ(RemoveName(scratch / "folder"), EPERM);
  EXPECT_EQ(RemoveName(scratch / "hard-link"), ENOENT);
  EXPECT_FALSE(scratch.Exists("hard-link"));
  // is_symlink looks at the link itself, so a link left behind would be seen whatever became of
  // its target.
  EXPECT_FALSE(fs::is_symlink(scratch / "soft-link"));
  EXPECT_TRUE(fs::is_directory(scratch / "folder"));
  EXPECT_EQ(scratch.ReadFile("source.img"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(FileSystem, OpeningAnExistingFileRefusesFoldersAndMissingPaths) {
  ScratchDir scratch;
  fs::create_directory(scratch / "folder");
  // The system lets a folder be opened for reading, so EISDIR needs a check beyond a plain open.
  EXPECT_EQ(OpenExistingFile(scratch / "folder", FileAccess::Read).error, EISDIR);
  EXPECT_EQ(OpenExistingFile(scratch / "missing", FileAccess::Read).error, ENOENT);
  EXPECT_FALSE(scratch.Exists("missing"));
}

TEST(FileSystem, ReadsAndWritesMoveWholeCountsAndStopAtTheEnd) {
  ScratchDir scratch;
  OpenedFile file = CreateNewFile(scratch / "data.bin");
  ASSERT_TRUE(file.fd);
  const std::vector<uint8_t> bytes(100000, 0x5C);
  EXPECT_EQ(WriteToFile(file.fd.get(), bytes.data(), 100000), 100000);
  // 100000 - 10 = 99990, which leaves 10 bytes: the read of 50 below returns 10, and that short
  // count marks the end of the file.
  EXPECT_EQ(SeekFile(file.fd.get(), -10, SeekOrigin::End), 99990);
  std::vector<uint8_t> read(50);
  EXPECT_EQ(ReadFromFile(file.fd.get(), read.data(), 50), 10);
  EXPECT_EQ(SetFileEnd(file.fd.get(), 7), 0);
  EXPECT_EQ(fs::file_size(scratch / "data.bin"), 7u);
  // A read from a bad descriptor counts 0 bytes, just as at the end of a file, while SetFileEnd
  // returns the errno value.
  EXPECT_EQ(ReadFromFile(-1, read.data(), 1), 0);
  EXPECT_EQ(SetFileEnd(-1, 7), EBADF);
}

}  // namespace
}  // namespace quenrift
