// The Windows side of platform/, run under Wine: names in UTF-8 reach the
// system whole, files are only ever created new, sources open read-only.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/memory_file.h"
#include "platform/posix_volume.h"
#include "platform/raw_device_win32.h"
#include "platform/utf8_path.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// A fresh folder whose name is not ASCII, removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    // The counter separates the folders of one process but starts at 0 in each run, so remove_all
    // clears whatever an earlier run left under the same name; a leftover file would make
    // CreateNewFile fail with EEXIST.
    static std::atomic<int> counter{0};
    path_ = Utf8OfPath(fs::temp_directory_path()) + "/quenrift-Ünïcödé-文件-" + std::to_string(counter++);
    fs::remove_all(PathOfUtf8(path_));
    fs::create_directory(PathOfUtf8(path_));
  }
  // Tests declare their folder first, so handles declared after it are closed before it is
  // removed; Windows can refuse to delete a file that is still open. The error_code overload keeps
  // a failed removal from throwing out of the destructor, which would end the process.
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(PathOfUtf8(path_), ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Binary mode keeps '\n' from becoming "\r\n", and the stream closes on return, so the bytes are
// in the file before the code under test opens it.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(PathOfUtf8(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(PathOfUtf8(path), std::ios::binary);
  // Stream buffer iterators skip no whitespace, so every byte is kept. A file that cannot be
  // opened yields an empty vector, which fails a comparison with the expected bytes.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Win32FileSystem, CreatesNewFilesUnderUnicodeNamesAndNeverThroughATakenOne) {
  ScratchFolder scratch;
  const std::string path = scratch / "Übersicht 报告.pdf";
  OpenedFile created = CreateNewFile(path);
  ASSERT_TRUE(created.fd) << created.error;
  // Holds what text mode or a C string would spoil: a line feed, a carriage return, a zero and a
  // byte beyond ASCII. In text mode '\n' would be stored as two bytes, giving nine rather than
  // eight.
  const std::vector<uint8_t> bytes{'%', 'P', 'D', 'F', '\n', '\r', 0, 0xFF};
  EXPECT_EQ(WriteToFile(created.fd.get(), bytes.data(), 8), 8);
  created.fd.Reset();
  EXPECT_EQ(ReadBytes(path), bytes) << "written in binary mode: no line end is changed";

  // A taken name must give EEXIST and leave the eight bytes as they are, neither emptied nor
  // overwritten.
  const OpenedFile again = CreateNewFile(path);
  EXPECT_FALSE(again.fd);
  EXPECT_EQ(again.error, EEXIST);
  EXPECT_EQ(ReadBytes(path), bytes);
}

TEST(Win32FileSystem, TellsFilesFromFoldersAndRemovesOnlyFiles) {
  ScratchFolder scratch;
  WriteBytes(scratch / "file.bin", {1});
  fs::create_directory(PathOfUtf8(scratch / "folder"));
  EXPECT_TRUE(FileExists(scratch / "file.bin"));
  EXPECT_FALSE(FileExists(scratch / "folder"));
  EXPECT_TRUE(IsDirectory(scratch / "folder"));
  EXPECT_FALSE(IsDirectory(scratch / "missing"));
  EXPECT_EQ(OpenExistingFile(scratch / "folder", FileAccess::Read).error, EISDIR);
  EXPECT_EQ(OpenExistingFile(scratch / "missing", FileAccess::Read).error, ENOENT);
  EXPECT_EQ(RemoveFile(scratch / "folder"), EPERM);
  EXPECT_TRUE(IsDirectory(scratch / "folder"));
  EXPECT_EQ(RemoveFile(scratch / "file.bin"), 0);
  EXPECT_FALSE(FileExists(scratch / "file.bin"));
  EXPECT_EQ(RemoveFile(scratch / "file.bin"), ENOENT);
}

TEST(Win32FileSystem, RenameReplacesTheTargetEvenWhileTheSourceIsOpen) {
  ScratchFolder scratch;
  WriteBytes(scratch / "old.pdf", {1, 1});
  OpenedFile replacement = CreateNewFile(scratch / "new.pdf");
  ASSERT_TRUE(replacement.fd);
  const uint8_t two[] = {2, 2, 2};
  ASSERT_EQ(WriteToFile(replacement.fd.get(), two, 3), 3);
  // The source handle is still open here. Windows permits such a rename only when that handle
  // shares delete access, so this also pins how CreateNewFile opens its files.
  EXPECT_EQ(RenameFile(scratch / "new.pdf", scratch / "old.pdf"), 0);
  replacement.fd.Reset();
  EXPECT_EQ(ReadBytes(scratch / "old.pdf"), (std::vector<uint8_t>{2, 2, 2}));
  EXPECT_FALSE(FileExists(scratch / "new.pdf"));
}

TEST(Win32FileSystem, UniqueFilesAndTheWritableProbeLeaveNothingBehind) {
  ScratchFolder scratch;
  EXPECT_EQ(ProbeFolderWritable(scratch.path()), 0);
  std::string first;
  std::string second;
  const OpenedFile a = CreateUniqueFile(scratch.path(), ".copy.", ".new", first);
  const OpenedFile b = CreateUniqueFile(scratch.path(), ".copy.", ".new", second);
  ASSERT_TRUE(a.fd);
  ASSERT_TRUE(b.fd);
  EXPECT_NE(first, second);
  // The probe ran first, so a count of two leaves room for the two unique files alone; anything
  // the probe had left would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(PathOfUtf8(scratch.path())), fs::directory_iterator()), 2);
  EXPECT_NE(ProbeFolderWritable(scratch / "missing"), 0);
}

TEST(Win32FileSystem, SetFileEndGrowsAndCutsAFile) {
  ScratchFolder scratch;
  OpenedFile file = CreateNewFile(scratch / "image.img");
  ASSERT_TRUE(file.fd);
  // 5 << 30 is 5,368,709,120 bytes. Cut to 32 bits it would be 1 GiB, so a narrowed position shows
  // up in the seek to the end, whose result is the file's size. int64_t{5} keeps the shift itself
  // from overflowing int.
  EXPECT_EQ(SetFileEnd(file.fd.get(), int64_t{5} << 30), 0) << "beyond 4 GiB: positions are 64-bit";
  EXPECT_EQ(SeekFile(file.fd.get(), 0, SeekOrigin::End), int64_t{5} << 30);
  EXPECT_EQ(SetFileEnd(file.fd.get(), 100), 0);
  EXPECT_EQ(SeekFile(file.fd.get(), 0, SeekOrigin::End), 100);
}

TEST(Win32Identity, TellsTheSameFileFromAnotherOnTheSameVolume) {
  ScratchFolder scratch;
  // Both files hold the same byte, so contents cannot tell them apart; the "./" spelling of a.img
  // below must still lead to the same file.
  WriteBytes(scratch / "a.img", {1});
  WriteBytes(scratch / "b.img", {1});
  const std::optional<FileIdentity> a = IdentityOfPath(scratch / "a.img");
  const std::optional<FileIdentity> aAgain = IdentityOfName(scratch / "./a.img");
  const std::optional<FileIdentity> b = IdentityOfPath(scratch / "b.img");
  ASSERT_TRUE(a && aAgain && b);
  EXPECT_TRUE(a->isRegularFile);
  EXPECT_TRUE(a->SameFileAs(*aAgain));
  EXPECT_FALSE(a->SameFileAs(*b));
  uint64_t folderDevice = 0;
  ASSERT_TRUE(DeviceOfPath(scratch.path(), folderDevice));
  EXPECT_EQ(a->device, folderDevice) << "a file lies on the volume of its folder";
  EXPECT_FALSE(IdentityOfPath(scratch / "missing"));
  EXPECT_FALSE(IdentityOfPath(scratch.path())->isRegularFile);
}

TEST(Win32Volume, ReadsAnImageAtAnyOffsetWithoutWritingIt) {
  ScratchFolder scratch;
  // 1636 bytes, so the image ends 100 bytes into a fourth sector.
  std::vector<uint8_t> bytes(3 * 512 + 100);
  // As 7 is odd, the pattern repeats only every 256 bytes, and a read off by less than that gives
  // different bytes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  WriteBytes(scratch / "disk.img", bytes);
  OpenedVolume opened = OpenVolumeReadOnly(scratch / "disk.img");
  ASSERT_TRUE(opened.volume) << opened.error;
  EXPECT_FALSE(opened.identity.isBlockDevice);
  EXPECT_EQ(opened.volume->Length(), static_cast<int64_t>(bytes.size()));
  std::vector<uint8_t> read(600);
  // 700 is no multiple of 512, and the span up to 1300 crosses the sector boundary at 1024.
  EXPECT_EQ(opened.volume->ReadAt(read.data(), 600, 700), 600);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 700));
  // 1636 - 1500 leaves 136 bytes; an offset past the end, such as 5000, gives 0 rather than an
  // error.
  EXPECT_EQ(opened.volume->ReadAt(read.data(), 600, 1500), 136) << "short only at the end";
  EXPECT_EQ(opened.volume->ReadAt(read.data(), 600, 5000), 0);
  EXPECT_EQ(OpenExistingFile(scratch / "disk.img", FileAccess::Read).error, 0)
      << "others may still open the image while it is read";
  opened.volume.reset();
  EXPECT_EQ(ReadBytes(scratch / "disk.img"), bytes);
}

TEST(Win32Volume, RefusesFoldersAndMissingImages) {
  ScratchFolder scratch;
  EXPECT_EQ(OpenVolumeReadOnly(scratch.path()).notADisk, NotADisk::Directory);
  const OpenedVolume missing = OpenVolumeReadOnly(scratch / "missing.img");
  EXPECT_FALSE(missing.volume);
  EXPECT_EQ(missing.error, ENOENT);
}

TEST(Win32RawDevice, ReadsVolumeAndDiskNamesInEitherSlash) {
  struct Case {
    const char* path;
    bool raw;
    bool wholeDisk;
    char letter;
    uint32_t disk;
  };
  // Drive letters come back in upper case, and the disk name is accepted in lower case too. A path
  // below a volume, such as \\.\E:\file, is not a raw device, and a disk name needs its digits.
  // Letter and disk are 0 where they do not apply.
  const Case cases[] = {
      {"\\\\.\\E:", true, false, 'E', 0},          {"//./e:", true, false, 'E', 0},
      {"\\\\.\\PhysicalDrive2", true, true, 0, 2}, {"\\\\.\\physicaldrive17", true, true, 0, 17},
      {"E:", false, false, 0, 0},                  {"E:\\disk.img", false, false, 0, 0},
      {"\\\\.\\E:\\file", false, false, 0, 0},     {"\\\\.\\PhysicalDrive", false, false, 0, 0},
      {"\\\\.\\PhysicalDriveX", false, false, 0, 0}, {"\\\\server\\share", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<RawDevice> device = ParseRawDevicePath(c.path);
    ASSERT_EQ(device.has_value(), c.raw);
    EXPECT_EQ(IsBlockDevice(c.path), c.raw);
    if (!device) continue;
    EXPECT_EQ(device->wholeDisk, c.wholeDisk);
    EXPECT_EQ(device->driveLetter, c.letter);
    EXPECT_EQ(device->diskNumber, c.disk);
  }
}

TEST(Win32RawDevice, DisksAndVolumesNeverShareANumber) {
  EXPECT_EQ(DeviceNumberOf(RawDevice{.wholeDisk = true, .diskNumber = 3}), kWholeDiskNumbers + 3);
  const std::optional<uint64_t> serial = VolumeSerialOfPath("C:\\");
  ASSERT_TRUE(serial);
  EXPECT_EQ(DeviceNumberOf(RawDevice{.driveLetter = 'C'}), *serial);
  // Together with the first check this keeps the two ranges apart: the serial stays below
  // kWholeDiskNumbers, while disk 3 is numbered kWholeDiskNumbers + 3.
  EXPECT_LT(*serial, kWholeDiskNumbers);
}

TEST(Win32MemoryFile, HoldsTheBytesUnderAPathAndIsGoneWhenClosed) {
  const std::vector<uint8_t> bytes{'M', 'Z', 1, 2, 3};
  std::string error;
  UniqueFd file = CreateSealedMemoryFile("quenrift-test", bytes, error);
  ASSERT_TRUE(file) << error;
  const std::string path = DescriptorPath(file.get());
  ASSERT_FALSE(path.empty());
  OpenedFile reader = OpenExistingFile(path, FileAccess::Read);
  ASSERT_TRUE(reader.fd) << reader.error;
  std::vector<uint8_t> held(16);
  EXPECT_EQ(ReadFromFile(reader.fd.get(), held.data(), 16), 5);
  held.resize(5);
  EXPECT_EQ(held, bytes);
  // The reader is closed first, so the EBUSY below can come only from the holder itself.
  reader.fd.Reset();
  EXPECT_EQ(OpenExistingFile(path, FileAccess::Write).error, EBUSY) << "nobody may change it while it is held";
  file.Reset();
  EXPECT_FALSE(FileExists(path));
}

}  // namespace
}  // namespace quenrift
