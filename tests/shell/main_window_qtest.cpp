// The main window at start and its own handlers: places and sizes, the
// "More >>" fold, the status bar, the target folder and the file kind.
#include <gtest/gtest.h>

#include <QTest>

#include "fixtures/window_fixture.h"
#include "program_version.h"
#include "textmodule/text_catalogue.h"

namespace quenrift {
namespace {

// Checks the main window's layout, starting state and own handlers by clicking its controls and
// reading the widgets back. Most tests use a WindowFixture, whose fake services record opened
// addresses and picker start folders, so a click's outcome is read from those records. Two tests
// build a TForm1 directly: this one, to measure the controls before any texts are applied, and the
// one without a product name, which must set the branding before the first show. Controls in the
// group box start hidden, so tests that click them show the box first.
TEST(MainWindow, ControlsSitAtTheirPlacesWithTheirSizes) {
  // As built, before the texts of a language widen what they need.
  RecordingWindowPrompter prompter;
  FakeServices services;
  // The prompter and the services are declared before the form, so they are destroyed after it.
  const TForm1 bare("/tmp/", prompter, services);
  const struct {
    const char* name;
    QRect geometry;
  } places[] = {
      {"DriveComboBox1", {128, 42, 145, 22}}, {"Button1", {279, 40, 78, 25}},       {"Button10", {358, 40, 91, 25}},
      {"Button2", {454, 40, 43, 25}},         {"SpeedButton1", {776, 186, 81, 25}}, {"GroupBox1", {8, 66, 753, 146}},
      {"chkPDF", {88, 16, 73, 17}},           {"Edit2", {120, 40, 481, 24}},        {"Button6", {602, 39, 60, 25}},
      {"ComboBox3", {81, 72, 136, 24}},       {"ComboBox2", {353, 72, 62, 24}},     {"ComboBox1", {516, 72, 45, 24}},
      {"Edit3", {136, 104, 121, 24}},         {"Edit4", {268, 104, 121, 24}},       {"Button12", {500, 108, 86, 25}},
      {"Button11", {606, 108, 114, 25}},      {"Memo1", {8, 220, 854, 264}},        {"Button8", {16, 488, 32, 25}},
      {"Button3", {48, 488, 32, 25}},         {"Button4", {80, 488, 32, 25}},       {"Button9", {112, 488, 32, 25}},
      {"Edit1", {206, 488, 80, 24}},          {"Button5", {288, 488, 41, 25}},
  };
  for (const auto& place : places) {
    // findChild searches the whole widget tree by object name, so the names in the table must
    // match the object names. geometry() is relative to the control's direct parent, not to the
    // window.
    const QWidget* control = bare.findChild<QWidget*>(place.name);
    // Stops the test at a missing control, because the next line dereferences the pointer.
    ASSERT_NE(control, nullptr) << place.name;
    EXPECT_EQ(control->geometry(), place.geometry) << place.name;
  }
  WindowFixture window;
  const TForm1& form = window.form();
  EXPECT_EQ(form.Button8->text(), "|<");
  EXPECT_EQ(form.Button3->text(), "<");
  EXPECT_EQ(form.Button4->text(), ">");
  EXPECT_EQ(form.Button9->text(), ">|");
  EXPECT_EQ(form.chkPDF->text(), "PDF(AI)");
  EXPECT_EQ(form.font().pixelSize(), 13);
  EXPECT_EQ(form.Memo1->font().family(), "Courier New");
  EXPECT_EQ(form.Memo1->font().pixelSize(), 12);
}

TEST(MainWindow, StartsCompactWithTheRescueControlsHiddenAndTheViewerLocked) {
  WindowFixture window("/opt/quenrift/bin/");
  TForm1& form = window.form();
  // The compact size; the "More >>" test returns to the same 870 by 238 after folding.
  EXPECT_EQ(form.size(), QSize(870, 238));
  EXPECT_FALSE(form.GroupBox1->isVisible());
  // These controls work on sectors already shown, so they stay disabled while no source is open.
  for (QWidget* control : std::initializer_list<QWidget*>{form.Memo1, form.Edit1, form.Button5, form.Button8,
                                                          form.Button3, form.Button4, form.Button9}) {
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  }
  EXPECT_TRUE(form.chkPDF->isChecked());
  EXPECT_EQ(form.fileKindMask(), kFileKindPdf);
  // The target folder starts as the program's own, ending with a separator.
  EXPECT_EQ(form.Edit2->text(), "/opt/quenrift/bin/");
  EXPECT_EQ(form.ComboBox3->currentIndex(), 0);
  EXPECT_EQ(form.ComboBox2->count(), 4);
  EXPECT_EQ(form.ComboBox1->itemText(6), "32K");
}

TEST(MainWindow, MoreTogglesBetweenTheCompactAndTheExpandedHeight) {
  WindowFixture window;
  TForm1& form = window.form();
  QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
  EXPECT_TRUE(form.SpeedButton1->isChecked());
  EXPECT_EQ(form.size(), QSize(870, 542));
  EXPECT_TRUE(form.Memo1->isVisible());
  // The status bar keeps its 22 pixels at the bottom edge at both heights: 542 - 22 = 520
  // expanded, and 238 - 22 = 216 compact.
  EXPECT_EQ(form.StatusBar1->geometry(), QRect(0, 520, 870, 22));
  QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(form.size(), QSize(870, 238));
  EXPECT_EQ(form.StatusBar1->geometry(), QRect(0, 216, 870, 22));
}

TEST(MainWindow, FirstShowPutsTheBrandingInCaptionAndStatusBarOnce) {
  WindowFixture window;
  TForm1& form = window.form();
  EXPECT_EQ(form.windowTitle().toStdString(), std::string("Quenrift") + kProgramVersion);
  EXPECT_EQ(form.StatusBar1->PanelText(2), "Brings back lost PDF documents");
  EXPECT_EQ(form.StatusBar1->PanelText(3), "https://quenrift.example");
  // Left edges of the four panels, which make the first three 136, 152 and 312 pixels wide. The
  // last one starts at 600, which the web address tests rely on for their click positions.
  const int panelStarts[] = {0, 136, 288, 600};
  for (int panel = 0; panel < TStatusBar::kPanelCount; ++panel) {
    EXPECT_EQ(form.StatusBar1->Panel(panel)->x(), panelStarts[panel]) << panel;
  }
  // Shown again (after a backup or a run): the first-show steps do not repeat.
  form.branding.productName = "Other";
  // The product name was changed just before, so if the first-show steps ran again the caption
  // would change with it.
  form.hide();
  form.show();
  EXPECT_EQ(form.windowTitle().toStdString(), std::string("Quenrift") + kProgramVersion);
}

TEST(MainWindow, WithoutAProductNameTheCaptionIsTheTitleText) {
  RecordingWindowPrompter prompter;
  FakeServices services;
  TForm1 form("/tmp/", prompter, services);
  form.ApplyTexts();
  // Set before show(), because the branding goes into the caption at the first show only. With an
  // empty product name the caption has to be Text(1).
  form.branding = {"", "status", "https://quenrift.example"};
  form.show();
  EXPECT_EQ(form.windowTitle().toStdString(), Text(1));
  // The version in it is the build's, the one the command line gives.
  EXPECT_TRUE(form.windowTitle().toStdString().ends_with(kProgramVersion));
}

TEST(MainWindow, AClickFarInsideTheLastPanelOpensTheWebAddress) {
  WindowFixture window;
  TForm1& form = window.form();
  // The last panel starts at 600, so 620 already lies inside it and still opens nothing. The click
  // at 700 does open the address, and it does so with the right button.
  QTest::mouseClick(form.StatusBar1, Qt::LeftButton, {}, QPoint(620, 10));
  EXPECT_TRUE(window.services.openedAddresses.empty());
  QTest::mouseClick(form.StatusBar1, Qt::RightButton, {}, QPoint(700, 10));
  EXPECT_EQ(window.services.openedAddresses, std::vector<std::string>{"https://quenrift.example"});
}

TEST(MainWindow, AnAddressThatIsNotAWebAddressIsNeverOpened) {
  WindowFixture window;
  TForm1& form = window.form();
  for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", ""}) {
    form.branding.webAddress = address;
    // The same spot opens a proper web address in the test above, so an empty record here means
    // the address was turned down, not that the click missed.
    QTest::mouseClick(form.StatusBar1, Qt::LeftButton, {}, QPoint(700, 10));
  }
  EXPECT_TRUE(window.services.openedAddresses.empty());
}

TEST(MainWindow, TheFileKindBoxSetsAndClearsOnlyThePdfBit) {
  WindowFixture window;
  TForm1& form = window.form();
  // The group box is hidden at start; it is shown so that the clicks reach a visible check box.
  form.GroupBox1->show();
  // The box starts checked, so the first click clears the bit, which leaves the mask at 0, and the
  // second sets it again.
  QTest::mouseClick(form.chkPDF, Qt::LeftButton);
  EXPECT_FALSE(form.chkPDF->isChecked());
  EXPECT_EQ(form.fileKindMask(), 0u);
  QTest::mouseClick(form.chkPDF, Qt::LeftButton);
  EXPECT_EQ(form.fileKindMask(), kFileKindPdf);
}

TEST(MainWindow, BrowseStartsAtTheTypedFolderAndTakesOnlyAChosenOne) {
  WindowFixture window;
  TForm1& form = window.form();
  form.GroupBox1->show();
  form.Edit2->setText("/srv/rescued/");
  // No chosenFolder has been set yet, so this click stands for a picker left without a choice, and
  // the typed text must stay.
  QTest::mouseClick(form.Button6, Qt::LeftButton);
  EXPECT_EQ(form.Edit2->text(), "/srv/rescued/");
  window.services.chosenFolder = "/media/backup";
  QTest::mouseClick(form.Button6, Qt::LeftButton);
  EXPECT_EQ(form.Edit2->text(), "/media/backup");
  // Both clicks hand over the typed folder, trailing separator included: the second one reads the
  // field before the chosen folder replaces its text.
  EXPECT_EQ(window.services.pickerStartFolders, (std::vector<QString>{"/srv/rescued/", "/srv/rescued/"}));
  EXPECT_EQ(form.SDirDlg1.Caption, QText(30));
}

TEST(MainWindow, TheDialogsCarryTheFormsFiltersAndModes) {
  WindowFixture window;
  TForm1& form = window.form();
  EXPECT_EQ(form.OPD->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(form.OPD->fileMode(), QFileDialog::ExistingFile);
  // In the window's language: see the captions' tests.
  EXPECT_EQ(form.OPD->nameFilters(), (QStringList{QText(26), QText(28)}));
  EXPECT_EQ(form.svDlg->acceptMode(), QFileDialog::AcceptSave);
  // Qt adds this suffix to a name typed without one, so "disk" becomes "disk.img".
  EXPECT_EQ(form.svDlg->defaultSuffix(), "img");
  EXPECT_EQ(form.svDlg->nameFilters(), QStringList{QText(26)});
  // With this option Qt does not ask before an existing file is chosen, so the refusal has to come
  // from outside the dialog.
  EXPECT_TRUE(form.svDlg->testOption(QFileDialog::DontConfirmOverwrite)) << "an existing image is refused, not replaced";
}

TEST(MainWindow, TheProgressDialogsHaveTheirSizesAndControls) {
  WindowFixture window;
  TForm1& form = window.form();
  EXPECT_EQ(form.Form2->size(), QSize(271, 153));
  EXPECT_EQ(form.Form2->SpeedButton1->geometry(), QRect(40, 112, 73, 25));
  EXPECT_TRUE(form.Form2->SpeedButton1->isCheckable());
  EXPECT_EQ(form.Form2->Button2->geometry(), QRect(160, 112, 75, 25));
  EXPECT_EQ(form.Form3->size(), QSize(241, 172));
  EXPECT_EQ(form.Form3->Button1->geometry(), QRect(88, 128, 75, 25));
  EXPECT_EQ(form.Form3->Label4->pos(), QPoint(18, 16));
  // Without this hint the title bar offers no close button, which leaves the dialogs' own buttons
  // as the way to end a run.
  EXPECT_FALSE(form.Form2->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(form.Form3->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST(MainWindow, TheProgressDialogsButtonsOnlySetTheRunFlags) {
  WindowFixture window;
  TForm1& form = window.form();
  form.Form2->Present();
  // The button is checkable, so each click flips it: down writes kRecoveryPause, up writes
  // kRecoveryRun. No run is going on here, so the flag is all there is to see.
  QTest::mouseClick(form.Form2->SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(form.flags().recoveryControl, kRecoveryPause);
  QTest::mouseClick(form.Form2->SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(form.flags().recoveryControl, kRecoveryRun);
  QTest::mouseClick(form.Form2->Button2, Qt::LeftButton);
  EXPECT_EQ(form.flags().recoveryControl, kRecoveryStop);
  form.Form2->close();

  // The walk dialog refuses to close while its walk runs.
  form.flags().cancelRequested = false;
  form.Form3->Present();
  // Refused here, while cancelRequested is false; after the click on Button1 has set it, the same
  // close() hides the dialog.
  form.Form3->close();
  EXPECT_TRUE(form.Form3->isVisible());
  QTest::mouseClick(form.Form3->Button1, Qt::LeftButton);
  EXPECT_TRUE(form.flags().cancelRequested);
  form.Form3->close();
  EXPECT_FALSE(form.Form3->isVisible());
}

TEST(MainWindow, ClosingTheWindowClosesTheSource) {
  // Declared before the window, so the folder with the image outlives the form that has it open.
  ScratchDir scratch;
  WindowFixture window;
  TForm1& form = window.form();
  window.OpenImage(MakeFatImage(scratch, "volume.img"));
  // Without an open source the last check would pass even if closing the window did nothing.
  ASSERT_TRUE(form.source().IsOpen());
  form.close();
  EXPECT_FALSE(form.source().IsOpen());
}

}  // namespace
}  // namespace quenrift
