// The folder picker over Qt's directory chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <filesystem>

#include "fixtures/window_fixture.h"
#include "shell/sdir_dlg.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// Checks where the folder picker opens, what it returns and when it reports a change, using a real
// QFileDialog. Execute() does not return until its dialog is answered, so the tests that call it
// first set up a WhenReady: its condition waits until OpenChooser() finds a file dialog as the
// active modal widget, and its action then accepts or rejects that dialog. The selection test runs
// no modal dialog; it takes the chooser from CreateBrowser() and emits the signal itself.
QFileDialog* OpenChooser() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }

TEST(FolderPicker, StartsAtTheFolderWithoutItsTrailingSeparator) {
  // The root keeps its separator, since nothing would be left without it; an empty folder starts
  // at the process's current one.
  const struct {
    QString directory;
    QString start;
  } cases[] = {
      {"/srv/data/", "/srv/data"},
      {"/srv/data", "/srv/data"},
      {"/", "/"},
      {"", QDir::currentPath()},
  };
  for (const auto& c : cases) EXPECT_EQ(StartFolder(c.directory), c.start) << c.directory.toStdString();
}

TEST(FolderPicker, ShowsOnlyFoldersWithItsCaptionAndReturnsTheChosenOne) {
  ScratchDir scratch;
  fs::create_directories(scratch / "data/inner");
  TSDirDlg picker;
  EXPECT_EQ(picker.Caption, "Please select a folder");
  picker.Caption = QString::fromUtf8("恢复文件保存到");
  picker.Directory = QStr(scratch / "data/");
  QString openedOn;
  QString title;
  bool foldersOnly = false;
  const WhenReady choose([] { return OpenChooser() != nullptr; },
                         [&] {
                           QFileDialog* chooser = OpenChooser();
                           openedOn = chooser->directory().absolutePath();
                           title = chooser->windowTitle();
                           foldersOnly = chooser->fileMode() == QFileDialog::Directory &&
                                         chooser->testOption(QFileDialog::ShowDirsOnly);
                           chooser->setDirectory(QStr(scratch / "data/inner"));
                           // QFileDialog declares accept() protected. Through QDialog it is
                           // public, and as a virtual call it still runs the file dialog's own
                           // version.
                           static_cast<QDialog*>(chooser)->accept();
                         });
  ASSERT_TRUE(picker.Execute());
  EXPECT_EQ(openedOn, QStr(scratch / "data"));
  EXPECT_EQ(title, QString::fromUtf8("恢复文件保存到"));
  EXPECT_TRUE(foldersOnly);
  EXPECT_EQ(picker.Directory, QStr(scratch / "data/inner"));
}

TEST(FolderPicker, CancelReturnsFalse) {
  ScratchDir scratch;
  TSDirDlg picker;
  picker.Directory = QStr(scratch.path());
  const WhenReady cancel([] { return OpenChooser() != nullptr; }, [] { OpenChooser()->reject(); });
  EXPECT_FALSE(picker.Execute());
}

TEST(FolderPicker, MovingTheSelectionToAFolderRaisesOnChange) {
  ScratchDir scratch;
  fs::create_directories(scratch / "a");
  scratch.WriteFile("file.txt", {'x'});
  TSDirDlg picker;
  picker.Directory = QStr(scratch.path());
  int changes = 0;
  picker.OnChange = [&] { ++changes; };
  const std::unique_ptr<QFileDialog> chooser = picker.CreateBrowser(nullptr);
  // A file under the selection must not count, so the counter stays 0 until the folder "a" is
  // signalled.
  Q_EMIT chooser->currentChanged(QStr(scratch / "file.txt"));
  EXPECT_EQ(changes, 0);
  Q_EMIT chooser->currentChanged(QStr(scratch / "a"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(picker.Directory, QStr(scratch / "a"));
}

}  // namespace
}  // namespace quenrift
