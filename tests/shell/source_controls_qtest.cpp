// Opening and closing a source from the window, and the three lists of the
// scan parameters with their locking and the reason switching.
#include <gtest/gtest.h>

#include <QTest>

#include "fixtures/window_fixture.h"
#include "shell/drive_list.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

// Drives a form held by a WindowFixture and compares its controls with the source behind them.
// Images written to a scratch directory are opened through the fixture, whose services hold the
// file to choose and whose prompter keeps the messages shown, so no user is needed. Opening probes
// the image; the result fills the lists for reason, file system and cluster size and sets the
// source's active geometry, which later choices in those lists change. Prompts pile up over a
// test, so their order and number count as well as their text.
constexpr int kEntryFat = 0;
constexpr int kEntryNtfs = 2;
constexpr int kEntryOther = 3;
// Positions in the cluster size list, where an entry n stands for 512 bytes doubled n times: entry
// 2 is 2K, 3 is 4K and 6 is 32K. The tests select by position, so a size inserted in the list
// shifts these numbers.
constexpr int kEntry2K = 2;
constexpr int kEntry4K = 3;
constexpr int kEntry32K = 6;

// A recognised file system preselects the reason Deleted, and with it the file system and cluster
// lists are filled from the probe and locked.
TEST(SourceControls, OpeningAFatImageShowsItsProbedParametersLocked) {
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  window.OpenImage(MakeFatImage(scratch, "volume.img"));

  EXPECT_EQ(window.services.fileDialogsRun, std::vector<QString>{"OPD"});
  EXPECT_TRUE(window.prompter.shown.empty());
  EXPECT_TRUE(form.GroupBox1->isVisible());
  EXPECT_EQ(form.ComboBox3->currentIndex(), kReasonDeleted);
  EXPECT_EQ(form.ComboBox2->currentText(), "FAT");
  EXPECT_EQ(form.ComboBox1->currentText(), "2K");
  EXPECT_FALSE(form.ComboBox2->isEnabled());
  EXPECT_FALSE(form.ComboBox1->isEnabled());
  EXPECT_EQ(form.Edit3->text(), "0");
  // Sectors count from 0, so the last of 2880 is 2879, while the status bar shows the count
  // itself.
  EXPECT_EQ(form.Edit4->text(), "2879");
  EXPECT_EQ(form.StatusBar1->PanelText(1).toStdString(), Text(18) + "2880");
  EXPECT_EQ(form.source().sourceName(), scratch / "volume.img");
  EXPECT_TRUE(form.Memo1->isEnabled());
  EXPECT_TRUE(form.Edit1->isEnabled());
  EXPECT_TRUE(form.Button5->isEnabled());
}

// The FAT image is opened first so that there is a locked state to carry over; the blank image
// must change the entries but not the locking.
TEST(SourceControls, AnUnrecognisedImageAsksForAReasonWithTheListsAsBefore) {
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  window.OpenImage(MakeFatImage(scratch, "volume.img"));
  // 100 whole sectors take the numbers 0 to 99, and the 300 bytes left over make a sector 100,
  // which is the end the range must show.
  scratch.WriteFile("blank.img", std::vector<uint8_t>(512 * 100 + 300, 0));
  window.OpenImage(scratch / "blank.img");

  EXPECT_EQ(form.ComboBox3->currentIndex(), kReasonRepartitioned);
  EXPECT_EQ(form.ComboBox2->currentIndex(), kEntryOther);
  EXPECT_EQ(form.ComboBox1->currentText(), "512");
  // Locked by the recognised source before, until the user picks a reason.
  EXPECT_FALSE(form.ComboBox2->isEnabled());
  // The trailing partial sector is part of the source, read padded with zeros.
  EXPECT_EQ(form.Edit4->text(), "100");
  EXPECT_EQ(form.source().activeGeometry.alignOffset, -1);
}

// The active geometry follows the user's choices, while the detected one stays as probed. That is
// what lets Deleted bring FAT and 2K back after the lists were moved to NTFS and 32K.
TEST(SourceControls, FormattedUnlocksTheListsAndDeletedLocksTheProbedValuesBackIn) {
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  window.OpenImage(MakeFatImage(scratch, "volume.img"));
  // A copy, not a reference, so that the comparisons below are made with the values from before
  // any list was touched.
  const VolumeGeometry probed = form.source().detectedGeometry;

  ChooseEntry(form.ComboBox3, kReasonFormatted);
  EXPECT_TRUE(form.ComboBox2->isEnabled());
  EXPECT_TRUE(form.ComboBox1->isEnabled());
  EXPECT_EQ(form.ComboBox2->currentText(), "FAT");
  // A quick format keeps the layout of the file system it replaced: the boot sector's.
  EXPECT_EQ(form.ComboBox1->currentText(), "2K");
  EXPECT_EQ(form.source().activeGeometry, probed);

  // Choosing a file system also picks a cluster size for it, here 4K, and both reach the geometry
  // at once: 4096 / 512 gives 8 sectors per cluster.
  ChooseEntry(form.ComboBox2, kEntryNtfs);
  EXPECT_EQ(form.ComboBox1->currentText(), "4K");
  EXPECT_EQ(form.source().activeGeometry.sectorsPerCluster, 8u);
  // The size can then be changed on its own: 32768 / 512 gives 64 sectors per cluster.
  ChooseEntry(form.ComboBox1, kEntry32K);
  EXPECT_EQ(form.source().activeGeometry.sectorsPerCluster, 64u);

  ChooseEntry(form.ComboBox3, kReasonDeleted);
  EXPECT_FALSE(form.ComboBox2->isEnabled());
  EXPECT_FALSE(form.ComboBox1->isEnabled());
  EXPECT_EQ(form.ComboBox2->currentIndex(), kEntryFat);
  EXPECT_EQ(form.ComboBox1->currentIndex(), kEntry2K);
  EXPECT_EQ(form.source().activeGeometry, probed);
  EXPECT_TRUE(window.prompter.shown.empty());
}

// Deleted needs a probed file system to lock in. An image of zeros has none, so the choice ends in
// an error message and the reason moves on to Formatted, which leaves the lists open to the user.
TEST(SourceControls, DeletedOnAnUnknownFileSystemIsRefusedAndBecomesFormatted) {
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  scratch.WriteFile("blank.img", std::vector<uint8_t>(512 * 70000, 0));
  window.OpenImage(scratch / "blank.img");
  // Picking a reason unlocks the lists. Without this step the check after the refusal could not
  // tell lists that stayed open from lists just opened.
  ChooseEntry(form.ComboBox3, kReasonRepartitioned);
  ASSERT_TRUE(form.ComboBox2->isEnabled());

  // Qt emits activated for a choice by the user but not for setCurrentIndex, so the signal is sent
  // by hand. The handler changes the entry again, so the list does not end on the one set here.
  form.ComboBox3->setCurrentIndex(kReasonDeleted);
  Q_EMIT form.ComboBox3->activated(kReasonDeleted);
  // Stops the test when no message came, as the next lines index the first one.
  ASSERT_EQ(window.prompter.shown.size(), 1u);
  EXPECT_EQ(window.prompter.shown[0].textSlot, 70);
  EXPECT_EQ(window.prompter.shown[0].captionSlot, kTextCaptionError);
  EXPECT_EQ(form.ComboBox3->currentIndex(), kReasonFormatted);
  EXPECT_TRUE(form.ComboBox1->isEnabled());
  EXPECT_EQ(form.ComboBox2->currentText(), "OTHER");

  // FAT for a volume of 70,000 sectors: 2 sectors per cluster.
  ChooseEntry(form.ComboBox2, kEntryFat);
  EXPECT_EQ(form.ComboBox1->currentText(), "1K");
  EXPECT_EQ(form.source().activeGeometry.sectorsPerCluster, 2u);
  ChooseEntry(form.ComboBox1, kEntry4K);
  EXPECT_EQ(form.source().activeGeometry.sectorsPerCluster, 8u);
}

// The handlers must hang on activated, not on currentIndexChanged, which setCurrentIndex does
// emit. Otherwise the window would set off its own handlers whenever it fills the lists.
TEST(SourceControls, SettingAListFromCodeRunsNoHandler) {
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  window.OpenImage(MakeFatImage(scratch, "volume.img"));
  const VolumeGeometry before = form.source().activeGeometry;
  form.ComboBox3->setCurrentIndex(kReasonFormatted);
  EXPECT_EQ(form.source().activeGeometry, before);
  // This is the telling check: Formatted keeps the geometry of a FAT image anyway, but its handler
  // would have unlocked this list.
  EXPECT_FALSE(form.ComboBox2->isEnabled());
}

// A good image is open first, so the checks show that a failed open also closes the earlier source
// instead of keeping it.
TEST(SourceControls, FailedOpensShowTheirTextAndLeaveNoSourceOpen) {
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  window.OpenImage(MakeFatImage(scratch, "volume.img"));
  ASSERT_TRUE(form.GroupBox1->isVisible());

  window.OpenImage(scratch / "missing.img");
  EXPECT_EQ(window.prompter.Slots(), std::vector<int>{48});
  EXPECT_EQ(window.prompter.shown[0].captionSlot, kTextCaptionError);
  // The path and the system's reason on a line of their own.
  EXPECT_EQ(window.prompter.shown[0].text, Text(48) + "\n" + scratch / "missing.img" + ": No such file or directory");
  EXPECT_FALSE(form.source().IsOpen());
  EXPECT_FALSE(form.GroupBox1->isVisible());
  EXPECT_FALSE(form.Memo1->isEnabled());

  // A drive the program may not read, or that is gone.
  form.DriveComboBox1->addItem("/dev/quenrift-missing  1.0 GiB", "/dev/quenrift-missing");
  // The entry just added is the last one, however many drives the machine running the test has.
  form.DriveComboBox1->setCurrentIndex(form.DriveComboBox1->count() - 1);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(window.prompter.Slots(), (std::vector<int>{48, 16}));
  // The path comes from the entry's data, not from its visible text, which would have brought the
  // size along.
  EXPECT_EQ(window.prompter.shown[1].text, Text(16) + "\n/dev/quenrift-missing: No such file or directory");
  EXPECT_FALSE(form.source().IsOpen());
}

TEST(SourceControls, TheCaptionNamesTheOpenSourceAndTheStatusForgetsAClosedOne) {
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  // Read before anything is opened, as the bare title that closing must restore.
  const std::string title = form.windowTitle().toStdString();
  window.OpenImage(MakeFatImage(scratch, "first.img"));
  EXPECT_EQ(form.windowTitle().toStdString(), title + " - " + scratch / "first.img");

  // What a run on the first source left in the status bar.
  form.StatusBar1->SetPanelText(0, QText(27) + "48");
  // Opened over the first source without a close in between: the new name replaces the old one
  // instead of being added to it, and the earlier run's panel is emptied.
  window.OpenImage(MakeFatImage(scratch, "second.img"));
  EXPECT_EQ(form.windowTitle().toStdString(), title + " - " + scratch / "second.img");
  EXPECT_TRUE(form.StatusBar1->PanelText(0).isEmpty());
  EXPECT_EQ(form.StatusBar1->PanelText(1).toStdString(), Text(18) + "2880");

  // Opening the second image emptied the panel, so it is filled again to give the close something
  // to clear.
  form.StatusBar1->SetPanelText(0, QText(27) + "48");
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_EQ(form.windowTitle().toStdString(), title);
  EXPECT_TRUE(form.StatusBar1->PanelText(0).isEmpty());
  EXPECT_TRUE(form.StatusBar1->PanelText(1).isEmpty());
  // The branding panels stay.
  EXPECT_EQ(form.StatusBar1->PanelText(3), "https://quenrift.example");

  window.OpenImage(scratch / "missing.img");
  EXPECT_EQ(form.windowTitle().toStdString(), title);
}

TEST(SourceControls, CancellingTheOpenDialogLeavesTheWindowClosed) {
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  window.OpenImage(MakeFatImage(scratch, "volume.img"));
  // With no chosen file the dialog ends as if cancelled. The source that was open is closed all
  // the same, and no message is shown.
  window.services.chosenFile.reset();
  QTest::mouseClick(form.Button10, Qt::LeftButton);
  EXPECT_FALSE(form.source().IsOpen());
  EXPECT_FALSE(form.GroupBox1->isVisible());
  EXPECT_TRUE(window.prompter.shown.empty());
}

TEST(SourceControls, CloseHidesTheRescueControlsAndLocksTheViewer) {
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  window.OpenImage(MakeFatImage(scratch, "volume.img"));
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_FALSE(form.source().IsOpen());
  EXPECT_FALSE(form.GroupBox1->isVisible());
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
  // The element type is spelled out because the controls are of different classes, from which a
  // plain braced list could not deduce one.
  for (QWidget* control : std::initializer_list<QWidget*>{form.Memo1, form.Edit1, form.Button5, form.Button8,
                                                          form.Button3, form.Button4, form.Button9}) {
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  }
}

TEST(SourceControls, TheDriveListNamesEachDeviceAndKeepsItsPath) {
  WindowFixture window;
  QComboBox* drives = window.form().DriveComboBox1;
  // 7516192768 is 7 times 2^30, hence 7.0 GiB, while 512 stays in bytes. An empty label or mount
  // point must leave no trailing spaces behind.
  FillDriveList(*drives, {{"sdb1", "/dev/sdb1", 7516192768, true, "STICK", "/media/stick"},
                          {"sda", "/dev/sda", 512, false, "", ""}});
  ASSERT_EQ(drives->count(), 2);
  EXPECT_EQ(drives->itemText(0), "/dev/sdb1  7.0 GiB  STICK  /media/stick");
  EXPECT_EQ(drives->itemData(0).toString(), "/dev/sdb1");
  EXPECT_EQ(drives->itemText(1), "/dev/sda  512 B");
}

}  // namespace
}  // namespace quenrift
