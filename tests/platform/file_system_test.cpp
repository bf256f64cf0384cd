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
  EXPECT_EQ(RemoveFile("/dev/null"), EPERM);
  EXPECT_TRUE(fs::is_symlink(scratch / "link"));
  EXPECT_EQ(scratch.ReadFile("target.bin"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(RemoveFile(scratch / "target.bin"), 0);
  EXPECT_FALSE(scratch.Exists("target.bin"));
  EXPECT_EQ(RemoveFile(scratch / "target.bin"), ENOENT);
}

TEST(FileSystem, MakesAReadOnlyFileOwnerWritableButNotThroughALink) {
  ScratchDir scratch;
  scratch.WriteFile("readonly.bin", {1});
  scratch.WriteFile("victim.bin", {2});
  ::chmod((scratch / "readonly.bin").c_str(), 0440);
  ::chmod((scratch / "victim.bin").c_str(), 0444);
  fs::create_symlink("victim.bin", scratch / "link");

  EXPECT_TRUE(MakeOwnerWritable(scratch / "readonly.bin"));
  EXPECT_EQ(ModeOf(scratch / "readonly.bin"), 0640u);
  EXPECT_FALSE(MakeOwnerWritable(scratch / "link"));
  EXPECT_EQ(ModeOf(scratch / "victim.bin"), 0444u);
  EXPECT_FALSE(MakeOwnerWritable(scratch / "missing"));
}

TEST(FileSystem, CreatesNewFilesWithMode0644AndEmptiesExistingOnes) {
  ScratchDir scratch;
  const mode_t previousMask = ::umask(022);
  OpenedFile created = CreateOrTruncateFile(scratch / "new.bin");
  ::umask(previousMask);
  ASSERT_TRUE(created.fd);
  EXPECT_EQ(ModeOf(scratch / "new.bin"), 0644u);

  scratch.WriteFile("old.bin", {1, 2, 3});
  OpenedFile emptied = CreateOrTruncateFile(scratch / "old.bin");
  ASSERT_TRUE(emptied.fd);
  EXPECT_EQ(fs::file_size(scratch / "old.bin"), 0u);
}

TEST(FileSystem, CreationRefusesASymbolicLinkWhetherItsTargetExistsOrNot) {
  ScratchDir scratch;
  scratch.WriteFile("victim.bin", {7, 7});
  fs::create_symlink("victim.bin", scratch / "to-victim");
  fs::create_symlink("nowhere.bin", scratch / "dangling");
  for (const char* link : {"to-victim", "dangling"}) {
    SCOPED_TRACE(link);
    const OpenedFile opened = CreateOrTruncateFile(scratch / link);
    EXPECT_FALSE(opened.fd);
    EXPECT_EQ(opened.error, ELOOP);
  }
  EXPECT_EQ(scratch.ReadFile("victim.bin"), (std::vector<uint8_t>{7, 7}));
  EXPECT_FALSE(scratch.Exists("nowhere.bin"));
}

TEST(FileSystem, OpeningAnExistingFileRefusesFoldersAndMissingPaths) {
  ScratchDir scratch;
  fs::create_directory(scratch / "folder");
  EXPECT_EQ(OpenExistingFile(scratch / "folder", FileAccess::Read).error, EISDIR);
  EXPECT_EQ(OpenExistingFile(scratch / "missing", FileAccess::Read).error, ENOENT);
  EXPECT_FALSE(scratch.Exists("missing"));
}

TEST(FileSystem, ReadsAndWritesMoveWholeCountsAndStopAtTheEnd) {
  ScratchDir scratch;
  OpenedFile file = CreateOrTruncateFile(scratch / "data.bin");
  ASSERT_TRUE(file.fd);
  const std::vector<uint8_t> bytes(100000, 0x5C);
  EXPECT_EQ(WriteToFile(file.fd.get(), bytes.data(), 100000), 100000);
  EXPECT_EQ(SeekFile(file.fd.get(), -10, SeekOrigin::End), 99990);
  std::vector<uint8_t> read(50);
  EXPECT_EQ(ReadFromFile(file.fd.get(), read.data(), 50), 10);
  EXPECT_EQ(SetFileEnd(file.fd.get(), 7), 0);
  EXPECT_EQ(fs::file_size(scratch / "data.bin"), 7u);
  EXPECT_EQ(ReadFromFile(-1, read.data(), 1), 0);
  EXPECT_EQ(SetFileEnd(-1, 7), EBADF);
}

}  // namespace
}  // namespace quenrift
