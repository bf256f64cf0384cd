// "Backup to IMG file" in the window: the range checks, the save dialog, a
// copy with an unreadable sector, Cancel with the delete question, and an
// existing file refused.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "fixtures/window_fixture.h"
#include "platform/memory_volume.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// The tests spell out values that follow from this count, such as "299" for the last valid sector,
// "300" for the first one past the end and the full size of 300 * 512 bytes, so they have to
// change along with it.
constexpr int kSectors = 300;

// Every byte of a sector tells the sector and its place in it.
std::vector<uint8_t> PatternedSectors() {
  std::vector<uint8_t> bytes(512 * kSectors);
  // The sum is cut to a byte. Since 512 leaves 10 when divided by 251, the pattern also shifts
  // from sector to sector: sector 0 starts with 0, sector 1 with 7 + 10 = 17. A copy that is off
  // by one sector therefore does not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 512 * 7 + i % 251);
  return bytes;
}

// Drives the form through its own edits and button and compares the file on disk with medium_. The
// window is declared after the scratch folder, so it is destroyed first, while the folder its
// files lie in still exists.
class BackupWindow : public testing::Test {
 protected:
  // A medium of 300 sectors, one of them (when given) unreadable.
  void OpenMedium(std::optional<SectorNumber> badSector = std::nullopt) {
    auto medium = std::make_unique<MemoryVolume>(medium_);
    // Both ends of the failing range count: sector 70 covers bytes 35840 to 36351. This has to
    // come before the move below, which hands the medium to the form.
    if (badSector) medium->FailBytes(*badSector * 512, *badSector * 512 + 511);
    form().OpenMedium(std::move(medium), "test medium");
    ASSERT_TRUE(form().source().IsOpen());
  }

  // The range is passed as text so that tests can also type what is not a number. The chosen file
  // has to be set before the click, because the save dialog's answer is taken from it during the
  // click. Callers check the results straight afterwards, so they rely on the click returning once
  // the whole run is over.
  void Backup(const std::string& first, const std::string& last, const std::string& image) {
    form().Edit3->setText(QStr(first));
    form().Edit4->setText(QStr(last));
    window_.services.chosenFile = scratch_ / image;
    QTest::mouseClick(form().Button11, Qt::LeftButton);
  }

  std::vector<uint8_t> Sectors(SectorNumber first, SectorNumber last) const {
    // Both sectors are included, hence the + 1: Sectors(10, 150) gives 141 sectors, or 72192
    // bytes.
    return {medium_.begin() + first * 512, medium_.begin() + (last + 1) * 512};
  }

  TForm1& form() { return window_.form(); }

  ScratchDir scratch_;
  std::vector<uint8_t> medium_ = PatternedSectors();
  WindowFixture window_;
};

TEST_F(BackupWindow, AnUnreadableSectorBecomesZerosAndTheEndMessageSaysSo) {
  OpenMedium(70);
  bool hidden = false;
  // Has to be set up before Backup, as the click inside it does not come back until the copy has
  // ended. It notes whether the main window is hidden at a moment when the walk dialog is showing.
  const WhenReady copying([&] { return form().Form3->isVisible(); }, [&] { hidden = !form().isVisible(); });
  Backup("10", "150", "copy.img");

  EXPECT_EQ(window_.services.fileDialogsRun, std::vector<QString>{"svDlg"});
  std::vector<uint8_t> expected = Sectors(10, 150);
  // The image starts at sector 10, so the unreadable sector 70 lies at sector 70 - 10 = 60 of the
  // file. The sectors after it keep their places.
  std::fill_n(expected.begin() + 60 * 512, 512, uint8_t{0});
  EXPECT_EQ(scratch_.ReadFile("copy.img"), expected);
  ASSERT_EQ(window_.prompter.shown.size(), 1u);
  EXPECT_EQ(window_.prompter.shown[0].textSlot, 46);
  EXPECT_EQ(window_.prompter.shown[0].captionSlot, kTextCaptionPrompt);
  // The walk dialog counted the sector while the copy went on.
  EXPECT_EQ(form().Form3->windowTitle().toStdString(), Text(37));
  EXPECT_EQ(form().Form3->Label4->text().toStdString(), Text(77) + "test medium");
  EXPECT_EQ(form().Form3->Label1->text().toStdString(), Text(41) + "138");
  EXPECT_EQ(form().Form3->Label3->text().toStdString(), Text(43) + "1");
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(form().isVisible());
  EXPECT_FALSE(form().Form3->isVisible());
  EXPECT_EQ(form().Edit3->text(), "10");
}

TEST_F(BackupWindow, AWholeHealthyRangeFinishes) {
  OpenMedium();
  Backup("0", "299", "whole.img");
  EXPECT_EQ(scratch_.ReadFile("whole.img"), medium_);
  // A copy without unreadable sectors ends with message 47, where the one with a zeroed sector
  // ends with 46.
  EXPECT_EQ(window_.prompter.Slots(), std::vector<int>{47});
}

TEST_F(BackupWindow, CancelThenYesDeletesTheImageAndNoCutsItToTheSectorsCopied) {
  OpenMedium();
  // Both passes use the same file name, and Yes has to come first: it leaves no file behind, while
  // a file still there would make the second pass end in the refusal of an existing image.
  for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
    window_.prompter.shown.clear();
    window_.prompter.yesNoAnswer = answer;
    const std::string copying = Text(41);
    const WhenReady cancel([&] { return form().Form3->Label1->text().toStdString().starts_with(copying); },
                           [&] { QTest::mouseClick(form().Form3->Button1, Qt::LeftButton); });
    Backup("0", "299", "cancelled.img");
    ASSERT_FALSE(window_.prompter.shown.empty());
    EXPECT_EQ(window_.prompter.shown[0].textSlot, 44);
    EXPECT_EQ(window_.prompter.shown[0].captionSlot, kTextCaptionPrompt);
    EXPECT_EQ(window_.prompter.shown[0].buttons, PromptButtons::YesNo);
    if (answer == PromptAnswer::Yes) {
      EXPECT_EQ(window_.prompter.Slots(), std::vector<int>{44});
      EXPECT_FALSE(scratch_.Exists("cancelled.img"));
    } else {
      // After No a second message, 61, follows the question; after Yes the question stands alone.
      EXPECT_EQ(window_.prompter.Slots(), (std::vector<int>{44, 61}));
      ASSERT_TRUE(scratch_.Exists("cancelled.img"));
      const std::vector<uint8_t> copied = scratch_.ReadFile("cancelled.img");
      EXPECT_LT(copied.size(), 300u * 512) << "an unfinished image is never at full size";
      EXPECT_EQ(copied.size() % 512, 0u);
      // Turns the number of sectors in the file into the last one included: 65536 bytes are 128
      // sectors, 0 to 127.
      EXPECT_EQ(copied, Sectors(0, static_cast<SectorNumber>(copied.size() / 512) - 1));
      fs::remove(scratch_ / "cancelled.img");
    }
    EXPECT_TRUE(form().isVisible());
  }
}

TEST_F(BackupWindow, ARangeOutsideTheSourceIsRefusedBeforeTheSaveDialog) {
  OpenMedium();
  // In turn: one past the last sector 299, a negative start, an end before its start, an empty
  // field and a field that is not a number. Each is refused with the same message, which gives
  // five entries of 35 below.
  const std::pair<const char*, const char*> ranges[] = {{"0", "300"}, {"-1", "5"}, {"9", "8"}, {"", "5"}, {"0", "x"}};
  for (const auto& [first, last] : ranges) Backup(first, last, "never.img");
  EXPECT_EQ(window_.prompter.Slots(), (std::vector<int>{35, 35, 35, 35, 35}));
  EXPECT_EQ(window_.prompter.shown[0].captionSlot, kTextCaptionError);
  EXPECT_TRUE(window_.services.fileDialogsRun.empty());
  EXPECT_FALSE(scratch_.Exists("never.img"));
}

// The save dialog does not offer to replace a file, and a file chosen anyway
// is refused with its name: an image is only ever written to a new file.
TEST_F(BackupWindow, AnExistingFileIsNeverTheImage) {
  OpenMedium();
  // 700 bytes are not a whole number of sectors and do not follow the medium's pattern, so even a
  // partial write would show in the comparison at the end.
  const std::vector<uint8_t> earlier(700, 'e');
  scratch_.WriteFile("earlier.img", earlier);
  bool shown = false;
  const WhenReady walk([&] { return form().Form3->isVisible(); }, [&] { shown = true; });
  Backup("0", "9", "earlier.img");
  ASSERT_EQ(window_.prompter.Slots(), std::vector<int>{48});
  EXPECT_EQ(window_.prompter.shown[0].captionSlot, kTextCaptionError);
  EXPECT_EQ(window_.prompter.shown[0].text,
            Text(48) + "\n" + scratch_ / "earlier.img" + ": exists already; an image is only ever written to a new file");
  EXPECT_FALSE(shown);
  EXPECT_EQ(scratch_.ReadFile("earlier.img"), earlier);
  EXPECT_TRUE(form().isVisible());
}

TEST_F(BackupWindow, CancellingTheSaveDialogDoesNothing) {
  OpenMedium();
  form().Edit3->setText("0");
  form().Edit4->setText("9");
  // An empty choice stands for a cancelled dialog. Backup() cannot be used here because it sets a
  // file. The one recorded dialog below shows that the range was accepted and that it was the
  // cancelling that ended the run.
  window_.services.chosenFile.reset();
  QTest::mouseClick(form().Button11, Qt::LeftButton);
  EXPECT_EQ(window_.services.fileDialogsRun.size(), 1u);
  EXPECT_TRUE(window_.prompter.shown.empty());
  EXPECT_FALSE(form().Form3->isVisible());
}

TEST_F(BackupWindow, TheSourceImageItselfIsNeverTheTarget) {
  scratch_.WriteFile("source.img", medium_);
  window_.OpenImage(scratch_ / "source.img");
  Backup("0", "9", "source.img");
  // The source exists as a file too, yet the answer is 36 and not the 48 of an existing file, so
  // the check against the source has to come before that one.
  EXPECT_EQ(window_.prompter.Slots(), std::vector<int>{36});
  EXPECT_EQ(scratch_.ReadFile("source.img"), medium_);
}

}  // namespace
}  // namespace quenrift
