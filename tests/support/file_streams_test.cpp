/*
 * Exercises file streams at two levels: the handle stream with its open modes, sizes and errors,
 * and the helpers that save, replace and load whole files. The central rule is that saving never
 * touches the file behind an existing name, since in a rescue that could be the source itself.
 * Failures must also leave things as they were: no partial file, no open descriptor, the source's
 * position restored and a load's destination unchanged. The tests use real files in scratch
 * folders, because links, modes and error codes come from the system.
 */
#include "support/file_streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "platform/file_identity.h"
#include "support/os_error.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kGiB = int64_t{1} << 30;

std::vector<uint8_t> PatternBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  // i * 7 alone repeats every 256 bytes; the slow term i / 251 breaks that, so byte 0 is 0 and
  // byte 256 is 1. A block copied to the wrong place then shows up. A shorter pattern is the
  // beginning of a longer one, which the truncation test uses.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Reads the entry itself without following a link, and drops the file type bits so that only the
// permissions are compared.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The count includes the descriptor that the listing itself holds open. Two counts taken the same
// way contain it equally, so they may be compared with each other but not with a fixed number.
size_t OpenDescriptorCount() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(NewFileStream, CreateModeMakesANewFileAndNeverOpensAnOldOne) {
  ScratchDir scratch;
  scratch.WriteFile("old.bin", PatternBytes(5000));
  {
    // The inner block closes the stream before the file is read back by name.
    TNewFileStream file(scratch / "new.bin", kFileModeCreate);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.openError(), 0);
    EXPECT_EQ(file.GetSize64(), 0);
    EXPECT_EQ(file.Write("abc", 3), 3);
    // The write left the position at 3, where a read would find the end of the file.
    file.SetPosition64(1);
    char middle = 0;
    EXPECT_EQ(file.Read(&middle, 1), 1);
    EXPECT_EQ(middle, 'b');
    ASSERT_TRUE(file.Identity());
    EXPECT_TRUE(file.Identity()->SameFileAs(*IdentityOfPath(scratch / "new.bin")));
  }
  EXPECT_EQ(scratch.ReadFile("new.bin"), (std::vector<uint8_t>{'a', 'b', 'c'}));
  // The old file must be neither opened nor emptied; EEXIST tells this case apart from a folder
  // that refuses.
  TNewFileStream old(scratch / "old.bin", kFileModeCreate);
  EXPECT_FALSE(old.IsOpen());
  EXPECT_EQ(old.openError(), EEXIST);
  EXPECT_FALSE(old.Identity());
  EXPECT_EQ(scratch.ReadFile("old.bin"), PatternBytes(5000));
}

TEST(NewFileStream, OpenModesGiveTheAccessOfTheirLowBits) {
  struct ModeCase {
    uint16_t mode;
    bool opens;
    bool reads;
    bool writes;
  };
  // The two lowest bits choose the access: 0 reads, 1 writes, 2 does both and 3 is invalid. The
  // next hex digit is the sharing, checked as well: 0x42 opens and 0x50 does not.
  const ModeCase cases[] = {
      {kFileModeReadShareRead, true, true, false},
      {0x00, true, true, false},
      {0x01, true, false, true},
      {0x02, true, true, true},
      {0x42, true, true, true},
      {0x03, false, false, false},  // names no access
      {0x50, false, false, false},  // names no sharing
  };
  for (const ModeCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << test.mode);
    ScratchDir scratch;
    scratch.WriteFile("data.bin", {1, 2, 3});
    {
      TNewFileStream file(scratch / "data.bin", test.mode);
      EXPECT_EQ(file.IsOpen(), test.opens);
      EXPECT_EQ(file.openError(), test.opens ? 0 : EINVAL);
      // A stream without read access reports 0 bytes instead of throwing, and the same goes for a
      // write without write access.
      uint8_t read[3] = {};
      EXPECT_EQ(file.Read(read, 3), test.reads ? 3 : 0);
      // A successful read has moved the position to 3. Going back makes the write replace the
      // first two bytes, and since opening does not empty the file, the third one stays.
      file.SetPosition64(0);
      EXPECT_EQ(file.Write("xy", 2), test.writes ? 2 : 0);
    }
    const std::vector<uint8_t> expected =
        test.writes ? std::vector<uint8_t>{'x', 'y', 3} : std::vector<uint8_t>{1, 2, 3};
    EXPECT_EQ(scratch.ReadFile("data.bin"), expected);
  }
}

TEST(NewFileStream, OpeningAMissingFileFailsQuietlyAndCreatesNothing) {
  ScratchDir scratch;
  TNewFileStream file(scratch / "missing.bin", kFileModeReadShareRead);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.openError(), ENOENT);
  uint8_t byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0);
  EXPECT_EQ(file.Write(&byte, 1), 0);
  EXPECT_EQ(file.Seek64(SeekOrigin::Begin, 0), -1);
  // Reads, writes and seeks on a stream that failed to open report it by their return value, while
  // setting the size throws.
  EXPECT_THROW(file.SetSize64(10), EOSError);
  EXPECT_FALSE(scratch.Exists("missing.bin"));
}

TEST(HandleStream, SizesAndPositionsBeyondFourGibibytes) {
  ScratchDir scratch;
  // Both numbers need more than 32 bits. Cut to 32 bits, the offset 4 GiB + 7 would become 7, and
  // the checks on the position would notice.
  const int64_t size = 5 * kGiB + 3;
  const int64_t farOffset = 4 * kGiB + 7;
  {
    TNewFileStream file(scratch / "big.img", kFileModeCreate);
    ASSERT_TRUE(file.IsOpen());
    file.SetSize64(size);
    // Setting the size also moves the position to the new end, so a caller who wants to write
    // elsewhere has to seek afterwards.
    EXPECT_EQ(file.GetPosition64(), size);
    file.SetPosition64(farOffset);
    EXPECT_EQ(file.GetSize64(), size);
    // Asking for the size must not disturb the position, even if it is found by seeking to the
    // end.
    EXPECT_EQ(file.GetPosition64(), farOffset);
    EXPECT_EQ(file.Write("far", 3), 3);
    EXPECT_EQ(file.Seek64(SeekOrigin::Current, -3), farOffset);
    // One byte more than is read, so that the zero left behind ends the string.
    char read[4] = {};
    EXPECT_EQ(file.Read(read, 3), 3);
    EXPECT_EQ(std::string(read), "far");
    EXPECT_EQ(file.Seek64(SeekOrigin::End, -1), size - 1);
    file.SetPosition64(0);
    EXPECT_EQ(file.Write("near", 4), 4);
  }
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(scratch / "big.img")), size);
  TNewFileStream file(scratch / "big.img", kFileModeReadShareRead);
  char start[5] = {};
  EXPECT_EQ(file.Read(start, 4), 4);
  EXPECT_EQ(std::string(start), "near");
}

TEST(HandleStream, SetSizeCutsTheFileAndRaisesTheSystemErrorWhenItCannot) {
  ScratchDir scratch;
  scratch.WriteFile("data.bin", PatternBytes(1000));
  {
    TNewFileStream file(scratch / "data.bin", 0x02);
    file.SetSize64(10);
    EXPECT_EQ(file.GetSize64(), 10);
  }
  EXPECT_EQ(scratch.ReadFile("data.bin"), PatternBytes(10));

  TNewFileStream readOnly(scratch / "data.bin", kFileModeReadShareRead);
  // Written out instead of using EXPECT_THROW, because the error's code and text are checked too.
  try {
    readOnly.SetSize64(5000);
    ADD_FAILURE() << "no EOSError";
  } catch (const EOSError& error) {
    EXPECT_NE(error.errorCode(), 0);
    EXPECT_FALSE(std::string(error.what()).empty());
  }
  EXPECT_EQ(fs::file_size(scratch / "data.bin"), 10u);
}

TEST(FileStreams, OpenFileStreamGivesNothingForAFileThatCannotBeOpened) {
  ScratchDir scratch;
  fs::create_directory(scratch / "folder");
  EXPECT_EQ(OpenFileStream(scratch / "missing.bin", kFileModeReadShareRead), nullptr);
  // A folder can be opened for reading on Linux, so this needs a refusal of its own beyond the
  // system's.
  EXPECT_EQ(OpenFileStream(scratch / "folder", kFileModeReadShareRead), nullptr);
  EXPECT_EQ(OpenFileStream(scratch / "folder", kFileModeCreate), nullptr);
  EXPECT_NE(OpenFileStream(scratch / "created.bin", kFileModeCreate), nullptr);
  EXPECT_TRUE(scratch.Exists("created.bin"));
}

TEST(FileStreams, SaveWritesTheWholeSourceAndKeepsItsPosition) {
  // Nothing, a single byte, exactly 64 KiB, and 3 MiB with one byte over, so that a copy made in
  // blocks has to handle full blocks as well as a remainder.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{3 * 1024 * 1024 + 1}}) {
    SCOPED_TRACE(size);
    ScratchDir scratch;
    const std::string name = "TEST_0000A1Z_Überblick_文档.PDF";
    TStrMemoryStream source(PatternBytes(size));
    // Starting in the middle shows two things at once: the save begins at byte 0 wherever the
    // source stands, and puts the position back afterwards.
    source.SetPosition64(static_cast<int64_t>(size / 2));
    ASSERT_TRUE(SaveStreamToFile(source, scratch / name));
    EXPECT_EQ(scratch.ReadFile(name), PatternBytes(size));
    EXPECT_EQ(source.GetPosition64(), static_cast<int64_t>(size / 2));
    // Only the owner's bits are compared, since the others may depend on the process's umask.
    EXPECT_EQ(ModeOf(scratch / name) & 0600, 0600u);
  }
}

// An existing name is kept, or with Replace loses its name to a new file;
// never is the file behind it written, emptied or given another mode, even
// when it has a second name elsewhere (here: the source of a rescue).
TEST(FileStreams, SaveNeverWritesThroughAnExistingName) {
  ScratchDir scratch;
  scratch.WriteFile("source.img", PatternBytes(9000));
  ::chmod((scratch / "source.img").c_str(), 0444);
  // Four kinds of existing name: a second hard link to the source, a symbolic link to it, a
  // symbolic link to a file that does not exist, and a separate read-only copy. Opening one of the
  // first two for writing would reach the source, and the third would create planted.bin.
  scratch.RunOrFail("ln source.img TEST_0000001.PDF && ln -s source.img TEST_0000002.PDF && "
                    "ln -s planted.bin TEST_0000003.PDF && cp -p source.img TEST_0000004.PDF");
  const std::vector<uint8_t> pdf = {'%', 'P', 'D', 'F'};
  TStrMemoryStream source{std::vector<uint8_t>(pdf)};
  const char* names[] = {"TEST_0000001.PDF", "TEST_0000002.PDF", "TEST_0000003.PDF", "TEST_0000004.PDF"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // symlink_status looks at the link itself, so a link that was followed or turned into a file
    // would show as a changed type.
    const auto before = fs::symlink_status(scratch / name).type();
    const SavedFile kept = SaveStreamToFile(source, scratch / name);
    EXPECT_FALSE(kept);
    EXPECT_EQ(kept.error, EEXIST);
    EXPECT_EQ(fs::symlink_status(scratch / name).type(), before);
  }
  EXPECT_EQ(scratch.ReadFile("TEST_0000004.PDF"), PatternBytes(9000));
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The same names go through again, now with leave to take them over. Each must end up as a
    // plain file of its own.
    const SavedFile replaced = SaveStreamToFile(source, scratch / name, ExistingName::Replace);
    ASSERT_TRUE(replaced) << replaced.error;
    EXPECT_FALSE(fs::is_symlink(scratch / name));
    EXPECT_EQ(scratch.ReadFile(name), pdf);
    // The identity returned has to be that of the file now under the name, because a later
    // ReplaceOwnFile compares against it.
    EXPECT_TRUE(replaced.identity.SameFileAs(*IdentityOfPath(scratch / name)));
  }
  EXPECT_EQ(scratch.ReadFile("source.img"), PatternBytes(9000));
  EXPECT_EQ(ModeOf(scratch / "source.img"), 0444u);
  // It was 2 while TEST_0000001.PDF was a second name of the source. The replacement took that
  // name away without touching the file behind it.
  EXPECT_EQ(fs::hard_link_count(scratch / "source.img"), 1u);
  EXPECT_FALSE(scratch.Exists("planted.bin"));
}

// A folder that refuses files is not a passing trouble: the save gives up at
// once instead of trying for a second. Told by the reasons waited out, not by
// a clock, so that a busy machine cannot fail it.
TEST(FileStreams, SaveIntoAFolderThatRefusesGivesUpAtOnce) {
  ScratchDir scratch;
  TStrMemoryStream source(PatternBytes(10));
  const SavedFile saved = SaveStreamToFile(source, scratch / "no-such-folder/TEST_0000001.PDF");
  EXPECT_EQ(saved.error, ENOENT);
  // Errors that waiting does not cure, such as a missing folder, a taken name or a full disk. The
  // second list holds shortages and interruptions that may be over at the next attempt.
  for (const int lasting : {ENOENT, EEXIST, EACCES, EPERM, EROFS, ENOSPC, ELOOP, EISDIR}) {
    EXPECT_FALSE(CreateMayPassLater(lasting)) << lasting;
  }
  for (const int passing : {EINTR, EAGAIN, EBUSY, EMFILE, ENFILE, ENOMEM}) EXPECT_TRUE(CreateMayPassLater(passing)) << passing;
}

// Files a replacement would be written to first: hidden, named after the file.
int ReplacementsIn(const std::string& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
    count += entry.path().filename().string().starts_with(".TEST_0000001.PDF.");
  }
  return count;
}

// The rebuild's way to replace its own carve: a new file renamed over it,
// only while the name still holds the very file that was carved.
TEST(FileStreams, ReplaceOwnFileRenamesOverTheCarveOnly) {
  ScratchDir scratch;
  TStrMemoryStream carve(PatternBytes(300));
  const SavedFile carved = SaveStreamToFile(carve, scratch / "TEST_0000001.PDF");
  ASSERT_TRUE(carved);
  TStrMemoryStream rebuilt(PatternBytes(500));
  rebuilt.SetPosition64(7);
  // The identity from the first save is the proof of ownership: the name alone would not show
  // whether someone has put another file there since.
  const SavedFile replaced = ReplaceOwnFile(rebuilt, scratch / "TEST_0000001.PDF", carved.identity);
  ASSERT_TRUE(replaced) << replaced.error;
  EXPECT_EQ(scratch.ReadFile("TEST_0000001.PDF"), PatternBytes(500));
  EXPECT_EQ(rebuilt.GetPosition64(), 7);
  // The new file exists beside the old one until the rename, so the two cannot have the same
  // identity. Callers must go on with the new one, as the next step does.
  EXPECT_FALSE(replaced.identity.SameFileAs(carved.identity));
  EXPECT_EQ(ReplacementsIn(scratch.path()), 0) << "no new file beside it stays";

  // The carve's name now holds another file: the one carved is gone, and
  // whatever is there (here a second name of a precious file) stays as it is.
  scratch.WriteFile("precious.bin", PatternBytes(40));
  scratch.RunOrFail("rm TEST_0000001.PDF && ln precious.bin TEST_0000001.PDF");
  const SavedFile refused = ReplaceOwnFile(rebuilt, scratch / "TEST_0000001.PDF", replaced.identity);
  EXPECT_EQ(refused.error, EEXIST);
  scratch.RunOrFail("rm TEST_0000001.PDF");
  // A name that is gone gives ENOENT, and the rebuilt file is not created in its place; a name
  // holding another file gives EEXIST.
  EXPECT_EQ(ReplaceOwnFile(rebuilt, scratch / "TEST_0000001.PDF", replaced.identity).error, ENOENT);
  EXPECT_FALSE(scratch.Exists("TEST_0000001.PDF"));
  EXPECT_EQ(scratch.ReadFile("precious.bin"), PatternBytes(40));
  EXPECT_EQ(ReplacementsIn(scratch.path()), 0) << "no new file beside it stays";
}

// A file system that fills up partway: the save fails with the system's
// reason, closes the file and removes what it wrote.
TEST(FileStreams, SaveReportsAShortWriteAsFailureAndClosesTheFile) {
  ScratchDir scratch;
  fs::create_directory(scratch / "full");
  // Mounting needs privileges that a test run may lack, so the test is skipped and not failed.
  if (scratch.Run("mount -t tmpfs -o size=64k tmpfs full") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  // 200000 bytes cannot fit into 64 KiB, so the file is created successfully and the write fails
  // later.
  TStrMemoryStream source(PatternBytes(200000));
  source.SetPosition64(123);
  const size_t descriptorsBefore = OpenDescriptorCount();
  const SavedFile saved = SaveStreamToFile(source, scratch / "full/TEST_0000001.PDF");
  // Looked up before the unmount, which would hide the folder's content and make the check pass
  // for the wrong reason.
  const bool left = scratch.Exists("full/TEST_0000001.PDF");
  // An unmount is refused while a file on it is open, so this step also fails if the save kept its
  // descriptor.
  scratch.RunOrFail("umount full");
  EXPECT_EQ(saved.error, ENOSPC);
  EXPECT_FALSE(left);
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
  EXPECT_EQ(source.GetPosition64(), 123);
}

// A source of size bytes whose reads fail once half of it has been handed out.
class FailingHalfwayStream final : public TStream {
 public:
  explicit FailingHalfwayStream(int64_t size) : size_(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    // With 200000 bytes the limit is 100000: a request for 65536 is met in full, the next one gets
    // 34464 and the one after that 0. The lower bound of 0 covers a position already past the
    // middle.
    const int64_t moved = std::max<int64_t>(0, std::min(count, size_ / 2 - position_));
    std::memset(buffer, 'h', static_cast<size_t>(moved));
    position_ += moved;
    return moved;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek64(SeekOrigin origin, int64_t offset) override {
    // The size announced through a seek to the end stays the full one, so a reader can tell that
    // the data stopped too early.
    position_ = origin == SeekOrigin::Begin ? offset : origin == SeekOrigin::End ? size_ + offset : position_ + offset;
    return position_;
  }
  void SetSize64(int64_t size) override { size_ = size; }

 private:
  int64_t size_;
  int64_t position_ = 0;
};

TEST(FileStreams, SaveThatFailsPartwayLeavesNoPartialFile) {
  ScratchDir scratch;
  FailingHalfwayStream source(200000);
  EXPECT_FALSE(SaveStreamToFile(source, scratch / "half.pdf"));
  EXPECT_FALSE(scratch.Exists("half.pdf"));
}

TEST(FileStreams, LoadReplacesTheDestinationWithTheWholeFile) {
  ScratchDir scratch;
  scratch.WriteFile("brand.dat", PatternBytes(70001));
  scratch.WriteFile("empty.dat", {});
  TStrMemoryStream destination(std::vector<uint8_t>{1, 2, 3});
  // Old bytes and a position that is not zero, to show that the load replaces the content instead
  // of adding to it and leaves the stream at its start.
  destination.SetPosition64(2);
  ASSERT_TRUE(LoadFileToStream(destination, scratch / "brand.dat"));
  EXPECT_EQ(destination.Bytes(), PatternBytes(70001));
  EXPECT_EQ(destination.GetPosition64(), 0);
  // An empty file is a successful load, and it clears the 70001 bytes from before.
  ASSERT_TRUE(LoadFileToStream(destination, scratch / "empty.dat"));
  EXPECT_TRUE(destination.Bytes().empty());
  EXPECT_EQ(destination.GetPosition64(), 0);
}

TEST(FileStreams, LoadRefusesFilesOfTwoGibibytesOrMore) {
  ScratchDir scratch;
  scratch.WriteFile("huge.img", {});
  // Exactly 2 GiB, the smallest size that is refused and one more than a signed 32-bit number can
  // hold. Extending the file writes no data, so the test stays quick.
  fs::resize_file(scratch / "huge.img", static_cast<uintmax_t>(2 * kGiB));
  TStrMemoryStream destination(std::vector<uint8_t>{4, 5});
  EXPECT_FALSE(LoadFileToStream(destination, scratch / "huge.img"));
  // The refusal comes before the destination is cleared, so the caller still has the old content.
  EXPECT_EQ(destination.Bytes(), (std::vector<uint8_t>{4, 5}));
}

// The one check of the retry: eleven attempts 100 ms apart before giving up.
TEST(FileStreams, LoadGivesUpOnAMissingFileAfterAboutOneSecond) {
  ScratchDir scratch;
  TStrMemoryStream destination(std::vector<uint8_t>{4, 5});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(LoadFileToStream(destination, scratch / "missing.dat"));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Eleven attempts have ten pauses between them, 10 * 100 ms = 1 s. The lower bound leaves a
  // little slack for timing, and the wide upper one allows for a busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(950));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(destination.Bytes(), (std::vector<uint8_t>{4, 5}));
  EXPECT_FALSE(scratch.Exists("missing.dat"));
}

}  // namespace
}  // namespace quenrift
