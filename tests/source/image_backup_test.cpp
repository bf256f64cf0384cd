/*
 * Copies sector ranges of an opened source into image files and checks the bytes written, the
 * prompts shown and the progress reported. The fixture opens a patterned medium in memory or an
 * image in a scratch folder, then hands it to RunImageBackup with a recording observer and a
 * recording prompter. The observer's onProgress hook runs inside the copy, before the batch it
 * announces is written, so a test can cancel or break the disk at a chosen batch. The tests then
 * compare the outcome, the recorded prompts and statuses, and the file left on disk.
 */
#include "source/image_backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "helpers/recording_prompter.h"
#include "helpers/scratch_dir.h"
#include "platform/memory_volume.h"
#include "platform/unique_fd.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kSectorBytes = 512;

// Bytes that differ from sector to sector and are never zero, none a boot sector.
std::vector<uint8_t> Pattern(SectorNumber sectors) {
  std::vector<uint8_t> bytes(static_cast<size_t>(sectors * kSectorBytes));
  // The modulo gives 0 to 254 and the added 1 lifts that to 1 to 255, so a sector the backup fills
  // with zeros cannot be mistaken for a copied one.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(1 + (i * 7 + i / 512) % 255);
  return bytes;
}

std::vector<uint8_t> Sectors(const std::vector<uint8_t>& bytes, SectorNumber first, SectorNumber last) {
  // last is inclusive, hence the + 1: sectors 10 to 12 are the bytes from 5120 up to but not
  // including 6656, 1536 in all.
  return {bytes.begin() + first * kSectorBytes, bytes.begin() + (last + 1) * kSectorBytes};
}

// Remembers what the walk dialog would have shown; onProgress acts as the
// user would between batches (the n-th progress call, from 0).
class RecordingBackupObserver : public BackupObserver {
 public:
  void BackupBegins(const std::string& sourceName) override { began.push_back(sourceName); }
  void BackupProgress(const BackupStatus& status) override {
    statuses.push_back(status);
    // The status is stored before the hook runs, so size() - 1 is 0 on the first call and is the
    // index of the status just added. The test for an empty hook is needed because calling an
    // empty std::function throws.
    if (onProgress) onProgress(statuses.size() - 1);
  }
  void BackupEnds() override { ++ends; }
  void Pump() override { ++pumps; }

  std::vector<std::string> began;
  std::vector<BackupStatus> statuses;
  int ends = 0;
  int pumps = 0;
  std::function<void(size_t)> onProgress;
};

// Points the descriptor that holds path open at /dev/full, so that every
// further write fails as on a disk that has just filled up.
bool MakeWritesFail(const std::string& path) {
  // The links under /proc/self/fd show resolved paths, so path is made canonical before the two
  // are compared. canonical throws when the file does not exist, so this can only be called once
  // the image has been created.
  const fs::path wanted = fs::canonical(path);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) != wanted || error) continue;
    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    // dup2 keeps the descriptor's number and swaps what it leads to, so the code writing the image
    // carries on with the same number. full closes its own descriptor on return while the
    // duplicate stays open.
    return full && ::dup2(full.get(), std::stoi(entry.path().filename().string())) >= 0;
  }
  return false;
}

class ImageBackup : public testing::Test {
 protected:
  // Keeps a copy of the bytes to compare with later, and takes the plain pointer to the volume
  // before ownership moves into source_. The pointer must not be used once source_ has closed or
  // opened something else. Calling this again replaces the medium.
  void OpenMedium(std::vector<uint8_t> bytes) {
    original_ = bytes;
    auto volume = std::make_unique<MemoryVolume>(std::move(bytes));
    medium_ = volume.get();
    ASSERT_TRUE(source_.OpenMedium(std::move(volume), "medium").ok());
    ASSERT_EQ(source_.detectedGeometry.fsKind, kFsOther);
  }

  BackupOutcome Backup(SectorNumber first, SectorNumber last, const std::string& name = "copy.img") {
    // The run has to clear this flag itself before it copies, or the backups started here would
    // stop early as cancelled.
    cancelRequested_ = true;  // as a finished survey leaves it
    return RunImageBackup(source_, {first, last}, scratch_ / name, cancelRequested_, observer_, prompter_);
  }

  // Reduces the recorded prompts to their text slots in the order shown, so that one comparison
  // checks which prompts appeared, how many and in what sequence.
  std::vector<int> SlotsShown() const {
    std::vector<int> slots;
    for (const auto& shown : prompter_.shown) slots.push_back(shown.textSlot);
    return slots;
  }

  // Declared before source_ and so destroyed after it: an image opened from this folder is let go
  // before the folder object is.
  ScratchDir scratch_;
  SourceVolume source_;
  MemoryVolume* medium_ = nullptr;  // owned by source_
  std::vector<uint8_t> original_;
  RecordingPrompter prompter_;
  RecordingBackupObserver observer_;
  // Shared between test and run: a hook sets it to ask for a stop, and a finished run leaves it
  // true.
  bool cancelRequested_ = false;
};

TEST_F(ImageBackup, ImageHoldsTheRangeWithEverySectorAtItsPlace) {
  OpenMedium(Pattern(300));
  struct Case {
    SectorNumber first;
    SectorNumber last;
  };
  // A single sector at the start, a range inside the medium, the whole of it and a single sector
  // at the end. Both ends are inclusive, so 299 is the last of 300 sectors.
  for (const Case& c : {Case{0, 0}, Case{10, 12}, Case{0, 299}, Case{299, 299}}) {
    prompter_.shown.clear();
    // Each range gets a file name of its own, because a path that already exists is refused.
    const std::string name = "copy-" + std::to_string(c.first) + "-" + std::to_string(c.last) + ".img";
    const BackupOutcome outcome = Backup(c.first, c.last, name);
    EXPECT_EQ(outcome.end, BackupEnd::Finished);
    EXPECT_EQ(scratch_.ReadFile(name), Sectors(original_, c.first, c.last)) << c.first << ".." << c.last;
    ASSERT_EQ(prompter_.shown.size(), 1u);
    EXPECT_EQ(prompter_.shown[0].textSlot, kTextFinished);
    EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionPrompt);
  }
  EXPECT_EQ(medium_->Bytes(), original_) << "the source is only read";
  EXPECT_TRUE(cancelRequested_) << "the walk dialog may close";
  EXPECT_EQ(observer_.began, std::vector<std::string>(4, "medium"));
  EXPECT_EQ(observer_.ends, 4);
}

TEST_F(ImageBackup, CopiesIn64KiBBatchesThroughTheReadWindow) {
  OpenMedium(Pattern(400));
  // Taken after the open, so that reads made while the medium was probed stay out of the count.
  const int64_t readsBefore = medium_->Reads();
  observer_.onProgress = [&](size_t) {
    EXPECT_EQ(fs::file_size(scratch_ / "copy.img"), 129u * kSectorBytes) << "the full length comes before any write";
  };
  // Sectors 5 to 133 are 129, one more than a batch holds. The first status comes at sector 5 with
  // nothing done, the second at 5 + 128 = 133 with 128 of 129 done, which is 99.22%.
  Backup(5, 133);
  ASSERT_EQ(observer_.statuses.size(), 2u) << "129 sectors: a batch of 128 and one of 1";
  EXPECT_EQ(observer_.statuses[0].current, 5);
  EXPECT_EQ(observer_.statuses[0].percent, "0.00%");
  EXPECT_EQ(observer_.statuses[1].current, 133);
  EXPECT_EQ(observer_.statuses[1].percent, "99.22%");
  EXPECT_EQ(observer_.statuses[1].SectorLabel(), "Sector: 133");
  EXPECT_EQ(observer_.statuses[1].PercentLabel(), "Percent: 99.22%");
  EXPECT_EQ(observer_.statuses[1].UnreadableLabel(), "");
  EXPECT_EQ(medium_->Reads() - readsBefore, 2) << "one read of the medium per batch";
  EXPECT_GE(observer_.pumps, 3) << "once before sizing, once per batch";
  EXPECT_EQ(scratch_.ReadFile("copy.img"), Sectors(original_, 5, 133));
}

TEST_F(ImageBackup, UnreadableSectorBecomesZerosAndIsCounted) {
  OpenMedium(Pattern(300));
  // One failing byte, 100 bytes into sector 130, costs that whole sector. It lies in the second
  // batch, sectors 128 to 255.
  medium_->FailBytes(130 * kSectorBytes + 100, 130 * kSectorBytes + 100);
  const BackupOutcome outcome = Backup(0, 299);
  EXPECT_EQ(outcome.end, BackupEnd::Finished);
  EXPECT_EQ(outcome.unreadable, 1);
  std::vector<uint8_t> expected = original_;
  std::fill_n(expected.begin() + 130 * kSectorBytes, kSectorBytes, uint8_t{0});
  EXPECT_EQ(scratch_.ReadFile("copy.img"), expected) << "good sectors of the bad batch keep their bytes";
  // The batches start at 0, 128 and 256. A status is sent before its batch is copied, so the error
  // met in the second batch first shows in the third status.
  ASSERT_EQ(observer_.statuses.size(), 3u);
  EXPECT_EQ(observer_.statuses[1].UnreadableLabel(), "");
  EXPECT_EQ(observer_.statuses[2].UnreadableLabel(), "Error: 1");
  ASSERT_EQ(prompter_.shown.size(), 1u);
  EXPECT_EQ(prompter_.shown[0].textSlot, kTextFinishedWithBadSectors);
  EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionPrompt);
}

TEST_F(ImageBackup, RangeOutsideTheSourceIsRefused) {
  OpenMedium(Pattern(300));
  struct Case {
    std::string first;
    std::string last;
    bool accepted;
  };
  // Both ends arrive as typed text and must be whole, non-negative numbers, in order and at most
  // 299. 300 is one sector too far, and "2x" shows that trailing characters make a number invalid
  // instead of being dropped.
  const Case cases[] = {{"0", "299", true}, {"7", "7", true},   {"x", "5", false},  {"-1", "5", false},
                        {"6", "5", false},  {"0", "300", false}, {"", "", false},   {"0", "2x", false}};
  for (const Case& c : cases) {
    prompter_.shown.clear();
    const std::optional<SectorRun> range = CheckBackupRange(source_, c.first, c.last, prompter_);
    EXPECT_EQ(range.has_value(), c.accepted) << c.first << ".." << c.last;
    if (c.accepted) {
      EXPECT_EQ(range->first, std::stoll(c.first));
      EXPECT_EQ(range->last, std::stoll(c.last));
      EXPECT_TRUE(prompter_.shown.empty());
    } else {
      ASSERT_EQ(prompter_.shown.size(), 1u);
      EXPECT_EQ(prompter_.shown[0].textSlot, kTextBackupInvalidRange);
      EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionError);
    }
  }
  // With the source closed, the check and the backup both refuse without a prompt, unlike a bad
  // range, which shows one.
  source_.Close();
  prompter_.shown.clear();
  EXPECT_FALSE(CheckBackupRange(source_, "0", "5", prompter_)) << "nothing happens without a source";
  EXPECT_EQ(Backup(0, 5).end, BackupEnd::Refused);
  EXPECT_TRUE(prompter_.shown.empty());
  EXPECT_FALSE(scratch_.Exists("copy.img"));
}

// An unfinished image never keeps the length of a finished one: deleted when
// the user says so, otherwise cut to the sectors copied, and told so.
TEST_F(ImageBackup, CancelThenYesDeletesTheImageAndNoCutsItToTheSectorsCopied) {
  // The Yes pass comes first and deletes its image, which leaves the name copy.img free for the No
  // pass.
  for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
    prompter_ = RecordingPrompter(answer);
    // A fresh observer drops the statuses, the counts and also the hook of the pass before, so the
    // hook has to be set after this line.
    observer_ = RecordingBackupObserver();
    OpenMedium(Pattern(300));
    observer_.onProgress = [&](size_t call) {
      // The running batch is still completed, so sectors 128 to 255 are copied after the request
      // and the image that is kept holds 2 * 128 = 256 sectors.
      if (call == 1) cancelRequested_ = true;  // Cancel pressed during the second batch
    };
    const BackupOutcome outcome = Backup(0, 299);
    EXPECT_EQ(outcome.end, BackupEnd::Cancelled);
    EXPECT_EQ(observer_.statuses.size(), 2u) << "the copy stops after the current batch";
    ASSERT_FALSE(prompter_.shown.empty());
    EXPECT_EQ(prompter_.shown[0].textSlot, kTextDeleteUnfinishedImage);
    EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionPrompt);
    EXPECT_EQ(prompter_.shown[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(observer_.ends, 1);
    if (answer == PromptAnswer::Yes) {
      EXPECT_EQ(SlotsShown(), std::vector<int>{kTextDeleteUnfinishedImage});
      EXPECT_TRUE(outcome.imageDeleted);
      EXPECT_FALSE(scratch_.Exists("copy.img"));
    } else {
      EXPECT_EQ(SlotsShown(), (std::vector<int>{kTextDeleteUnfinishedImage, kTextImageCut}));
      EXPECT_EQ(prompter_.shown[1].captionSlot, kTextCaptionPrompt);
      EXPECT_NE(prompter_.shown[1].detail.find("256 sectors copied"), std::string::npos) << prompter_.shown[1].detail;
      EXPECT_FALSE(outcome.imageDeleted);
      EXPECT_TRUE(outcome.imageCut);
      EXPECT_EQ(scratch_.ReadFile("copy.img"), Sectors(original_, 0, 255)) << "two batches copied, nothing more";
      fs::remove(scratch_ / "copy.img");
    }
  }
}

TEST_F(ImageBackup, FailedWriteStopsTheCopyAndIsReportedNotFinished) {
  OpenMedium(Pattern(300));
  bool redirected = false;
  observer_.onProgress = [&](size_t call) {
    // At call 1 sectors 0 to 127 are written and the second batch is not, so the first write to
    // fail is the one at sector 128, which the prompt's detail must name.
    if (call == 1) redirected = MakeWritesFail(scratch_ / "copy.img");
  };
  const BackupOutcome outcome = Backup(0, 299);
  // Shows that the image's descriptor was found and redirected; without that, the expectations
  // below would be judging an ordinary backup.
  ASSERT_TRUE(redirected);
  EXPECT_EQ(outcome.end, BackupEnd::Failed);
  EXPECT_EQ(observer_.statuses.size(), 2u) << "no batch after the failed one";
  ASSERT_EQ(prompter_.shown.size(), 1u);
  EXPECT_EQ(prompter_.shown[0].textSlot, kTextNoFreeSpace);
  EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionError);
  EXPECT_NE(prompter_.shown[0].detail.find("sector 128"), std::string::npos) << prompter_.shown[0].detail;
  EXPECT_EQ(observer_.ends, 1);
  // The descriptor now leads to a device that cannot be cut, so the image,
  // at a length it does not fill, is removed.
  EXPECT_FALSE(outcome.imageCut);
  EXPECT_FALSE(scratch_.Exists("copy.img"));
}

TEST_F(ImageBackup, LackOfSpaceIsFoundBeforeAnySectorIsCopied) {
  // A sparse image larger than the free space of the scratch folder's disk.
  const int64_t bytes = static_cast<int64_t>(fs::space(scratch_.path()).available) + (int64_t{1} << 30);
  std::error_code error;
  { std::ofstream create(scratch_ / "huge.img"); }
  // Setting the length of an empty file allocates no data blocks where sparse files are supported,
  // so a source 1 GiB larger than the free space takes up next to nothing.
  fs::resize_file(scratch_ / "huge.img", static_cast<uintmax_t>(bytes), error);
  if (error) GTEST_SKIP() << "this file system cannot hold a sparse file of " << bytes << " bytes";
  ASSERT_TRUE(source_.OpenImage(scratch_ / "huge.img").ok());
  // Should the copy start after all, stop it at once rather than fill the disk.
  observer_.onProgress = [&](size_t) { cancelRequested_ = true; };
  const BackupOutcome outcome = Backup(0, source_.activeGeometry.lastSector);
  EXPECT_EQ(outcome.end, BackupEnd::Failed);
  ASSERT_EQ(SlotsShown(), std::vector<int>{kTextNoFreeSpace});
  EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionError);
  EXPECT_TRUE(observer_.statuses.empty()) << "no batch was copied";
  EXPECT_FALSE(scratch_.Exists("copy.img")) << "the file created for the image is removed";
  // The lack of space is found after BackupBegins, so the observer has been told of a start and
  // must be told of the end as well, even though no status came in between.
  EXPECT_EQ(observer_.began.size(), 1u);
  EXPECT_EQ(observer_.ends, 1);
}

// A file of that name, a second name of one or a link is refused before the
// main window hides; none is written, emptied or followed.
TEST_F(ImageBackup, ImagePathThatIsTakenIsRefused) {
  OpenMedium(Pattern(20));
  const std::vector<uint8_t> precious(1000, 'p');
  scratch_.WriteFile("precious.bin", precious);
  // copy.img is an ordinary file, hard.img a second name of precious.bin, soft.img a link to it
  // and dangling.img a link to a name that does not exist. The last counts as taken too: creating
  // a file through it would make nowhere.bin.
  scratch_.RunOrFail("cp precious.bin copy.img && ln precious.bin hard.img && ln -s precious.bin soft.img && "
                     "ln -s nowhere.bin dangling.img");
  for (const std::string name : {"copy.img", "hard.img", "soft.img", "dangling.img"}) {
    prompter_.shown.clear();
    EXPECT_EQ(Backup(0, 19, name).end, BackupEnd::Refused) << name;
    ASSERT_EQ(SlotsShown(), std::vector<int>{kTextFailedToOpenFile}) << name;
    EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionError);
    EXPECT_NE(prompter_.shown[0].detail.find(name + ": exists already"), std::string::npos);
  }
  EXPECT_TRUE(observer_.began.empty()) << "the main window never hid";
  EXPECT_EQ(scratch_.ReadFile("precious.bin"), precious);
  EXPECT_EQ(scratch_.ReadFile("copy.img"), precious);
  EXPECT_FALSE(scratch_.Exists("nowhere.bin"));
}

// The source is reached by its own name, a hard link and a symbolic link. These paths are taken as
// well, yet the prompt is kTextImageOnSource and not kTextFailedToOpenFile, so being the source
// has to win over merely existing.
TEST_F(ImageBackup, ImageOntoTheSourceItselfIsRefused) {
  scratch_.WriteFile("source.img", Pattern(40));
  scratch_.RunOrFail("ln source.img hardlink.img && ln -s source.img symlink.img");
  ASSERT_TRUE(source_.OpenImage(scratch_ / "source.img").ok());
  for (const std::string name : {"source.img", "hardlink.img", "symlink.img"}) {
    prompter_.shown.clear();
    EXPECT_EQ(Backup(0, 39, name).end, BackupEnd::Refused) << name;
    ASSERT_EQ(SlotsShown(), std::vector<int>{kTextImageOnSource}) << name;
    EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionError);
  }
  EXPECT_TRUE(observer_.began.empty()) << "the main window never hid";
  EXPECT_EQ(scratch_.ReadFile("source.img"), Pattern(40));
}

TEST_F(ImageBackup, BackupOfARealFatVolumeOpensAgainWithTheSameProbe) {
  // Needs mkfs.vfat and mcopy on the machine. 16384 blocks of 1 KiB make a volume of 16 MiB, and
  // with clusters of 4 sectors (2048 bytes) the 70000-byte letter takes up 35 of them.
  scratch_.RunOrFail("mkfs.vfat -F 16 -s 4 -C volume.img 16384 >/dev/null");
  scratch_.WriteFile("letter.txt", std::vector<uint8_t>(70000, 'L'));
  scratch_.RunOrFail("mcopy -i volume.img letter.txt ::/");
  const std::vector<uint8_t> volume = scratch_.ReadFile("volume.img");
  const OpenOutcome opened = source_.OpenImage(scratch_ / "volume.img");
  ASSERT_TRUE(opened.ok() && opened.recognised);
  const VolumeGeometry probed = source_.detectedGeometry;
  // The end of the range comes from the probe, so the byte comparison below also shows that the
  // detected geometry covers the image to its last sector.
  const std::optional<SectorRun> range = CheckBackupRange(source_, "0", std::to_string(probed.lastSector), prompter_);
  ASSERT_TRUE(range);
  // Called without the Backup helper, so the cancel flag starts out false here.
  EXPECT_EQ(RunImageBackup(source_, *range, scratch_ / "backup.img", cancelRequested_, observer_, prompter_).end,
            BackupEnd::Finished);
  EXPECT_EQ(SlotsShown(), std::vector<int>{kTextFinished});
  EXPECT_EQ(scratch_.ReadFile("volume.img"), volume) << "the source is unchanged";
  EXPECT_EQ(scratch_.ReadFile("backup.img"), volume);

  // A second SourceVolume carries nothing over from the first, so an equal geometry can only come
  // from the copied bytes.
  SourceVolume copy;
  const OpenOutcome reopened = copy.OpenImage(scratch_ / "backup.img");
  ASSERT_TRUE(reopened.ok());
  EXPECT_TRUE(reopened.recognised);
  EXPECT_EQ(copy.detectedGeometry, probed);
}

}  // namespace
}  // namespace quenrift
