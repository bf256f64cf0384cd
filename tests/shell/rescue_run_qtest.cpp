// "Start Rescue" in the window: the checks with their texts, a run that
// writes a deleted PDF back into the target folder, one that salvages a
// damaged PDF, and the progress dialogs' Cancel, Pause and Stop while the
// main window is hidden.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <filesystem>

#include "carvers/pdf.h"
#include "carvers/rescued_pdf_names.h"
#include "fixtures/window_fixture.h"
#include "helpers/pdf_inspection.h"
#include "helpers/pdf_maker.h"
#include "helpers/raw_image.h"
#include "helpers/seeded_bytes.h"
#include "helpers/split_pdf_volume.h"
#include "rebuild/pdf_state_line.h"
#include "source/read_faults.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// A FAT12 volume on which a text file and a PDF were saved and the PDF
// deleted. The text file puts the PDF beyond the survey's first progress
// report, which comes after 256 quiet cluster starts (1,024 sectors).
class DeletedPdfVolume : public testing::Test {
 protected:
  void SetUp() override {
    image_ = MakeFatImage(scratch_, "volume.img");
    pdf_ = MakeSimplePdf(7, 30000);
    scratch_.WriteFile("paper.pdf", pdf_);
    scratch_.WriteFile("notes.txt", std::vector<uint8_t>(700000, 'n'));
    scratch_.RunOrFail("mcopy -i volume.img notes.txt paper.pdf ::/ && mdel -i volume.img ::/paper.pdf");
    fs::create_directory(scratch_ / "out");
    window_.OpenImage(image_);
    ASSERT_TRUE(form().source().IsOpen());
    form().Edit2->setText(QStr(scratch_ / "out"));
  }

  TForm1& form() { return window_.form(); }
  void StartRescue() { QTest::mouseClick(form().Button12, Qt::LeftButton); }

  std::vector<std::string> Rescued() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_ / "out")) names.push_back(entry.path().filename());
    return names;
  }

  // Where the deleted PDF starts on the volume.
  int64_t PdfOffset() {
    const std::vector<uint8_t> volume = scratch_.ReadFile("volume.img");
    for (size_t offset = 0; offset + 5 <= volume.size(); offset += 512) {
      if (std::equal(volume.begin() + static_cast<std::ptrdiff_t>(offset),
                     volume.begin() + static_cast<std::ptrdiff_t>(offset) + 5, "%PDF-")) {
        return static_cast<int64_t>(offset);
      }
    }
    ADD_FAILURE() << "no PDF on the volume";
    return 0;
  }

  ScratchDir scratch_;
  std::string image_;
  std::vector<uint8_t> pdf_;
  WindowFixture window_;
};

TEST_F(DeletedPdfVolume, StartRescueWritesThePdfBackAndReportsTheCount) {
  bool hiddenDuringSurvey = false;
  bool hiddenDuringCarving = false;
  const WhenReady survey([&] { return form().Form3->isVisible(); }, [&] { hiddenDuringSurvey = !form().isVisible(); });
  const WhenReady carving([&] { return form().Form2->isVisible(); },
                          [&] { hiddenDuringCarving = !form().isVisible(); });
  StartRescue();

  const std::string name = PdfFileName(PdfOffset());
  EXPECT_EQ(Rescued(), std::vector<std::string>{name});
  EXPECT_EQ(scratch_.ReadFile("out/" + name), pdf_);
  ASSERT_EQ(window_.prompter.shown.size(), 1u);
  // FAT keeps a deleted name without its first letter.
  EXPECT_EQ(window_.prompter.shown[0].text,
            Text(27) + "1\n" + PdfStateLine({.intact = 1}) + "\n" + name + ": /_aper.pdf");
  EXPECT_EQ(window_.prompter.shown[0].captionSlot, 29);
  EXPECT_EQ(window_.prompter.shown[0].actionSlot, 31);
  EXPECT_TRUE(window_.services.openedFolders.empty());
  EXPECT_EQ(form().StatusBar1->PanelText(0).toStdString(), Text(27) + "1");

  // The main window hid for the run and returned; both dialogs are gone.
  EXPECT_TRUE(hiddenDuringSurvey);
  EXPECT_TRUE(hiddenDuringCarving);
  EXPECT_TRUE(form().isVisible());
  EXPECT_FALSE(form().Form3->isVisible());
  EXPECT_FALSE(form().Form2->isVisible());
  EXPECT_EQ(form().Form3->windowTitle().toStdString(), Text(49));
  EXPECT_EQ(form().Form3->Label4->text().toStdString(), Text(77) + image_);
  EXPECT_EQ(form().Form2->windowTitle().toStdString(), Text(24));
  EXPECT_EQ(form().Form2->Label1->text().toStdString(), Text(25) + "1");
  // The check of the one written PDF had the last word.
  EXPECT_EQ(form().Form2->Label2->text().toStdString(), QText(32).arg(1).arg(1).toStdString());
  EXPECT_EQ(form().Form2->ProgressBar1->value(), form().Form2->ProgressBar1->maximum());
  EXPECT_FALSE(form().hitList().empty());
  // The window is as the user left it.
  EXPECT_TRUE(form().source().IsOpen());
  EXPECT_EQ(form().Edit4->text(), "2879");
}

TEST_F(DeletedPdfVolume, TheChecksShowTheirTextsAndStartNothing) {
  const struct {
    const char* what;
    std::function<void(TForm1&, const ScratchDir&)> set;
    int textSlot;
  } cases[] = {
      {"no file kind", [](TForm1& f, const ScratchDir&) { QTest::mouseClick(f.chkPDF, Qt::LeftButton); }, 20},
      {"no folder", [](TForm1& f, const ScratchDir&) { f.Edit2->clear(); }, 21},
      {"missing folder", [](TForm1& f, const ScratchDir& s) { f.Edit2->setText(QStr(s / "gone")); }, 21},
      {"a file as folder", [](TForm1& f, const ScratchDir& s) { f.Edit2->setText(QStr(s / "paper.pdf")); }, 21},
      {"empty first sector", [](TForm1& f, const ScratchDir&) { f.Edit3->clear(); }, 23},
      {"last sector past the end", [](TForm1& f, const ScratchDir&) { f.Edit4->setText("2880"); }, 23},
      {"first after last", [](TForm1& f, const ScratchDir&) { f.Edit3->setText("9"), f.Edit4->setText("8"); }, 23},
      {"not a number", [](TForm1& f, const ScratchDir&) { f.Edit4->setText("12x"); }, 23},
      // A range that cannot be scanned is told only after the settings before it.
      {"no file kind and no range",
       [](TForm1& f, const ScratchDir&) {
         QTest::mouseClick(f.chkPDF, Qt::LeftButton);
         f.Edit3->setText("x");
       },
       20},
      {"missing folder and a range past the end",
       [](TForm1& f, const ScratchDir& s) {
         f.Edit2->setText(QStr(s / "gone"));
         f.Edit4->setText("2880");
       },
       21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = form().Edit2->text();
    c.set(form(), scratch_);
    window_.prompter.shown.clear();
    const WhenReady walk([&] { return form().Form3->isVisible(); }, [] {});
    StartRescue();
    ASSERT_EQ(window_.prompter.shown.size(), 1u);
    EXPECT_EQ(window_.prompter.shown[0].textSlot, c.textSlot);
    EXPECT_EQ(window_.prompter.shown[0].captionSlot, kTextCaptionError);
    EXPECT_EQ(form().focusWidget() == form().Edit2, c.textSlot == 21);
    EXPECT_FALSE(walk.acted());
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(form().StatusBar1->PanelText(0).isEmpty());
    EXPECT_TRUE(Rescued().empty());
    // Back to settings that pass.
    if (!form().chkPDF->isChecked()) QTest::mouseClick(form().chkPDF, Qt::LeftButton);
    form().Edit2->setText(folder);
    form().Edit3->setText("0");
    form().Edit4->setText("2879");
  }
}

TEST_F(DeletedPdfVolume, TheEndMessageOpensTheTargetFolderWhenAsked) {
  window_.prompter.pressAction = true;
  StartRescue();
  ASSERT_EQ(window_.prompter.Slots(), std::vector<int>{27});
  EXPECT_EQ(window_.services.openedFolders, std::vector<std::string>{scratch_ / "out"});
}

TEST_F(DeletedPdfVolume, CancelEndsTheSurveyAndTheRunGoesOnWithWhatWasFound) {
  // At the first progress report, long before the PDF.
  const WhenReady cancel([&] { return !form().Form3->Label3->text().isEmpty(); },
                         [&] { QTest::mouseClick(form().Form3->Button1, Qt::LeftButton); });
  bool carved = false;
  const WhenReady carving([&] { return form().Form2->isVisible(); }, [&] { carved = true; });
  StartRescue();
  ASSERT_TRUE(cancel.acted());
  EXPECT_TRUE(carved);
  EXPECT_TRUE(Rescued().empty());
  ASSERT_EQ(window_.prompter.shown.size(), 1u);
  EXPECT_EQ(window_.prompter.shown[0].text, Text(27) + "0\n" + PdfStateLine({}));
  EXPECT_EQ(form().StatusBar1->PanelText(0).toStdString(), Text(27) + "0");
  EXPECT_TRUE(form().isVisible());
  EXPECT_FALSE(form().Form3->isVisible());
}

TEST_F(DeletedPdfVolume, StopEndsTheCarvingPass) {
  const WhenReady stop([&] { return form().Form2->isVisible(); },
                       [&] { QTest::mouseClick(form().Form2->Button2, Qt::LeftButton); });
  StartRescue();
  EXPECT_EQ(form().flags().recoveryControl, kRecoveryStop);
  EXPECT_TRUE(Rescued().empty());
  EXPECT_EQ(window_.prompter.Slots(), std::vector<int>{27});
  EXPECT_TRUE(form().isVisible());
  EXPECT_FALSE(form().Form2->isVisible());
}

TEST_F(DeletedPdfVolume, ASourceThatShrinksDuringTheRunEndsWithTheUnreadableSectors) {
  const WhenReady shrink([&] { return form().Form3->isVisible(); },
                         [&] { fs::resize_file(scratch_ / "volume.img", 200 * 512); });
  StartRescue();
  ASSERT_TRUE(shrink.acted());
  ASSERT_EQ(window_.prompter.shown.size(), 1u);
  const std::string ending = Text(27) + "0\n" + PdfStateLine({}) + "\n" + Text(kTextUnreadableSectors);
  EXPECT_EQ(window_.prompter.shown[0].text.substr(0, ending.size()), ending) << window_.prompter.shown[0].text;
}

TEST_F(DeletedPdfVolume, APdfThatCannotBeWrittenIsNamedToTheUser) {
  // A folder where the document's file should go: even when the user lets
  // earlier results be replaced, only a file's name is ever taken away, so
  // the save fails.
  const std::string name = PdfFileName(PdfOffset());
  fs::create_directory(scratch_ / ("out/" + name));
  window_.prompter.yesNoAnswer = PromptAnswer::Yes;
  StartRescue();
  ASSERT_EQ(window_.prompter.shown.size(), 3u);
  EXPECT_EQ(window_.prompter.shown[0].textSlot, 56);
  EXPECT_EQ(window_.prompter.shown[1].text, Text(27) + "0\n" + PdfStateLine({}));
  EXPECT_EQ(window_.prompter.shown[2].textSlot, 48);
  EXPECT_EQ(window_.prompter.shown[2].captionSlot, kTextCaptionError);
  EXPECT_EQ(window_.prompter.shown[2].text, Text(48) + "\n" + scratch_ / ("out/" + name));
  EXPECT_EQ(form().StatusBar1->PanelText(0).toStdString(), Text(27) + "0");
  EXPECT_TRUE(fs::is_directory(scratch_ / ("out/" + name)));
}

// A file of an earlier run under the name the PDF gets: the window asks, does
// nothing on No, and on Yes puts a new file under the name; the old file's
// bytes stay with its other name.
TEST_F(DeletedPdfVolume, EarlierResultsAreReplacedOnlyAfterYes) {
  const std::string name = PdfFileName(PdfOffset());
  const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
  scratch_.WriteFile("earlier.pdf", earlier);
  fs::permissions(scratch_ / "earlier.pdf", fs::perms::owner_read);
  fs::create_hard_link(scratch_ / "earlier.pdf", scratch_ / ("out/" + name));

  const WhenReady walk([&] { return form().Form3->isVisible(); }, [] {});
  StartRescue();
  ASSERT_EQ(window_.prompter.Slots(), std::vector<int>{56});
  EXPECT_EQ(window_.prompter.shown[0].captionSlot, kTextCaptionPrompt);
  EXPECT_EQ(window_.prompter.shown[0].buttons, PromptButtons::YesNo);
  EXPECT_FALSE(walk.acted()) << "No starts nothing";
  EXPECT_EQ(scratch_.ReadFile("out/" + name), earlier);

  window_.prompter.shown.clear();
  window_.prompter.yesNoAnswer = PromptAnswer::Yes;
  StartRescue();
  EXPECT_EQ(window_.prompter.Slots(), (std::vector<int>{56, 27}));
  EXPECT_EQ(scratch_.ReadFile("out/" + name), pdf_);
  EXPECT_EQ(scratch_.ReadFile("earlier.pdf"), earlier);
  EXPECT_EQ(fs::status(scratch_ / "earlier.pdf").permissions(), fs::perms::owner_read);
}

// A folder on a read-only file system is found before the run: an error box
// that names the folder and the reason, and the folder field takes the focus.
TEST_F(DeletedPdfVolume, TargetThatCannotBeWrittenIsRefusedBeforeTheRun) {
  if (scratch_.Run("mount -t tmpfs -o ro,size=64k tmpfs out") != 0) {
    GTEST_SKIP() << "no read-only tmpfs can be mounted here";
  }
  const WhenReady walk([&] { return form().Form3->isVisible(); }, [] {});
  StartRescue();
  scratch_.RunOrFail("umount out");
  ASSERT_EQ(window_.prompter.Slots(), std::vector<int>{48});
  EXPECT_EQ(window_.prompter.shown[0].captionSlot, kTextCaptionError);
  EXPECT_EQ(window_.prompter.shown[0].text, Text(48) + "\n" + scratch_ / "out" + ": Read-only file system");
  EXPECT_EQ(form().focusWidget(), form().Edit2);
  EXPECT_FALSE(walk.acted());
  EXPECT_TRUE(form().isVisible());
}

// With the reason "Deleted or Disappeared" the window reads the file system:
// a PDF it still lists is no lost file and is not written, the deleted one is.
TEST_F(DeletedPdfVolume, APdfTheFileSystemStillListsIsLeftWhereItIs) {
  const std::string image = MakeFatImage(scratch_, "both.img");
  scratch_.WriteFile("kept.pdf", MakeSimplePdf(8, 20000));
  scratch_.RunOrFail("mcopy -i both.img kept.pdf paper.pdf ::/ && mdel -i both.img ::/paper.pdf");
  const std::vector<uint8_t> volume = scratch_.ReadFile("both.img");
  const auto deleted = std::search(volume.begin(), volume.end(), pdf_.begin(), pdf_.begin() + 512);
  ASSERT_NE(deleted, volume.end());
  window_.OpenImage(image);
  form().Edit2->setText(QStr(scratch_ / "out"));
  StartRescue();
  EXPECT_EQ(Rescued(), std::vector<std::string>{PdfFileName(deleted - volume.begin())});
}

// An NTFS volume in use from which a PDF was deleted, rescued in the window.
class DeletedNtfsEntry : public testing::Test {
 protected:
  // Rescues "volume.img" into "out" and gives the end message.
  std::string RescueInTheWindow() {
    fs::create_directory(scratch / "out");
    WindowFixture window;
    window.OpenImage(scratch / "volume.img");
    EXPECT_TRUE(window.form().source().IsOpen());
    window.form().Edit2->setText(QStr(scratch / "out"));
    QTest::mouseClick(window.form().Button12, Qt::LeftButton);
    return window.prompter.shown.empty() ? std::string() : window.prompter.shown.back().text;
  }

  ScratchDir scratch;
};

// The deleted PDF lies in 20 pieces in reverse order, which the search for
// its pieces cannot put together: the deleted entry's run list puts them back
// in order in the window's run as on the command line, and the end message
// counts the PDF as rebuilt and gives the name the volume still knows it by.
TEST_F(DeletedNtfsEntry, TheWindowRebuildsThePdfFromTheEntrysRuns) {
  const std::vector<uint8_t> pdf = MakeRealPdf(scratch.path(), 5, 3, 30000);
  const SectorNumber pdfSector = MakeReversedPdfNtfsVolume(scratch, pdf, 20);
  ASSERT_GT(pdfSector, 0);

  const std::string message = RescueInTheWindow();

  EXPECT_EQ(scratch.ReadFile("out/" + PdfFileName(pdfSector * 512)), pdf);
  EXPECT_EQ(message,
            Text(27) + "1\n" + PdfStateLine({.rebuilt = 1}) + "\n" + PdfFileName(pdfSector * 512) + ": /paper.pdf");
}

// A one-page PDF small enough that NTFS keeps it in its file's record: the
// window writes it from the deleted entry's record, as the command line does,
// and names it as the volume still does.
TEST_F(DeletedNtfsEntry, TheWindowWritesThePdfTheEntrysRecordHolds) {
  const std::vector<uint8_t> pdf = MakeBlankPagePdf(scratch.path());
  const int64_t offset = MakeNtfsVolumeWithADeletedNote(scratch, pdf, "blob.xyz", SeededBytes(20000, 93));
  ASSERT_GT(offset, 0);

  const std::string message = RescueInTheWindow();

  EXPECT_EQ(scratch.ReadFile("out/" + PdfFileName(offset)), pdf);
  EXPECT_EQ(message, Text(27) + "1\n" + PdfStateLine({.intact = 1}) + "\n" + PdfFileName(offset) + ": /note.pdf");
}

// A raw image holding one real PDF of four pages, a sector of whose second
// page's image was overwritten by stale data: it stays damaged after the
// check and the rebuild, and three of its pages can be salvaged.
class DamagedPdfImage : public testing::Test {
 protected:
  void SetUp() override {
    original_ = MakeRealPdf(tools_.path(), 3, 4, 6000);
    tools_.WriteFile("damaged.pdf", original_);
    const int64_t image = ObjectOffset(tools_, "damaged.pdf", PageImageObjects(tools_, "damaged.pdf").at(1));
    const size_t stale = static_cast<size_t>(image + 2048) / 512 * 512;
    std::vector<uint8_t> damaged = original_;
    const std::vector<uint8_t> noise = SeededBytes(512, 11);
    std::copy(noise.begin(), noise.end(), damaged.begin() + static_cast<std::ptrdiff_t>(stale));
    RawImage medium;
    medium.AppendNoise(2, 1);
    damagedAt_ = static_cast<int64_t>(medium.Append(damaged));
    medium.AppendNoise(3, 4);
    scratch_.WriteFile("image.img", medium.Finish(8));
    fs::create_directory(scratch_ / "out");
    window_.OpenImage(scratch_ / "image.img");
    ASSERT_TRUE(form().source().IsOpen());
    form().Edit2->setText(QStr(scratch_ / "out"));
    window_.prompter.shown.clear();
  }

  TForm1& form() { return window_.form(); }
  TForm2& dialog() { return *form().Form2; }
  bool ShowsTheCheck() {
    const QString line = dialog().Label2->text();
    return line == QText(32).arg(0).arg(1) || line == QText(32).arg(1).arg(1);
  }

  ScratchDir scratch_;
  ScratchDir tools_;
  std::vector<uint8_t> original_;
  int64_t damagedAt_ = 0;
  WindowFixture window_;
};

// The dialog follows the check of the one PDF: its line says so, its bar
// counts PDFs instead of percent, and Pause holds the run while reading
// "Resume". The damaged PDF gets its salvaged copy, and the end message
// counts it.
TEST_F(DamagedPdfImage, TheWindowFollowsTheCheckAndSalvagesTheDamagedPdf) {
  int barMaximumDuringCheck = 0;
  const WhenReady pause([&] { return ShowsTheCheck(); },
                        [&] {
                          barMaximumDuringCheck = dialog().ProgressBar1->maximum();
                          QTest::mouseClick(dialog().SpeedButton1, Qt::LeftButton);
                        });
  QString captionWhilePaused;
  uint8_t controlWhilePaused = kRecoveryRun;
  const WhenReady resume([&] { return dialog().SpeedButton1->isChecked(); },
                         [&] {
                           captionWhilePaused = dialog().SpeedButton1->text();
                           controlWhilePaused = form().flags().recoveryControl;
                           QTest::mouseClick(dialog().SpeedButton1, Qt::LeftButton);
                         });
  QTest::mouseClick(form().Button12, Qt::LeftButton);

  ASSERT_TRUE(pause.acted());
  EXPECT_EQ(barMaximumDuringCheck, 1);
  ASSERT_TRUE(resume.acted());
  EXPECT_EQ(captionWhilePaused.toStdString(), Text(33));
  EXPECT_EQ(controlWhilePaused, kRecoveryPause);
  EXPECT_EQ(dialog().SpeedButton1->text().toStdString(), Text(53));

  const std::string name = PdfFileName(damagedAt_);
  const std::string copy = "out/" + SalvagedPdfPath(name);
  ASSERT_TRUE(scratch_.Exists("out/" + name));
  ASSERT_TRUE(scratch_.Exists(copy));
  EXPECT_TRUE(PassesQpdfCheck(scratch_, copy));
  const std::vector<std::string> pages = PageTexts(tools_, "damaged.pdf");
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(PageTexts(scratch_, copy), (std::vector<std::string>{pages[0], pages[2], pages[3]}));

  ASSERT_EQ(window_.prompter.Slots(), std::vector<int>{27});
  const std::string& ending = window_.prompter.shown[0].text;
  EXPECT_EQ(ending, Text(27) + "1\n" + PdfStateLine({.damaged = 1, .salvaged = 1}));
  EXPECT_NE(ending.find(", " + Text(10) + "1"), std::string::npos) << ending;
}

// Stop while the window tells the rebuild of the damaged PDF, under the
// dialog's caption for it: the run ends there, with no salvaged copy, the
// carve left as written and the end message saying it stopped early.
TEST_F(DamagedPdfImage, StopDuringTheRebuildEndsTheRun) {
  const WhenReady stop([&] { return dialog().windowTitle() == QText(kTextRebuildingTitle); },
                       [&] { QTest::mouseClick(dialog().Button2, Qt::LeftButton); });
  QTest::mouseClick(form().Button12, Qt::LeftButton);

  ASSERT_TRUE(stop.acted());
  const std::string name = PdfFileName(damagedAt_);
  EXPECT_TRUE(scratch_.Exists("out/" + name));
  EXPECT_FALSE(scratch_.Exists("out/" + SalvagedPdfPath(name)));
  ASSERT_EQ(window_.prompter.Slots(), std::vector<int>{27});
  const std::string& ending = window_.prompter.shown[0].text;
  EXPECT_NE(ending.find(PdfStateLine({.damaged = 1})), std::string::npos) << ending;
  EXPECT_NE(ending.find(Text(kTextStoppedBeforeTheEnd)), std::string::npos) << ending;
}

}  // namespace
}  // namespace quenrift
