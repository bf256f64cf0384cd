#include "shell/sdir_dlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace quenrift {

QString StartFolder(const QString& directory) {
  QString folder = directory.isEmpty() ? QDir::currentPath() : directory;
  if (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return folder;
}

std::unique_ptr<QFileDialog> TSDirDlg::CreateBrowser(QWidget* owner) {
  auto browser = std::make_unique<QFileDialog>(owner, Caption);
  browser->setObjectName("SDirDlgBrowser");
  // Qt's own chooser behaves the same on every desktop and offscreen.
  browser->setOption(QFileDialog::DontUseNativeDialog);
  browser->setFileMode(QFileDialog::Directory);
  browser->setOption(QFileDialog::ShowDirsOnly);
  Directory = StartFolder(Directory);
  browser->setDirectory(Directory);
  QFileDialog::connect(browser.get(), &QFileDialog::currentChanged, [this](const QString& path) {
    if (!QFileInfo(path).isDir()) return;
    Directory = path;
    if (OnChange) OnChange();
  });
  return browser;
}

bool TSDirDlg::Execute(QWidget* owner) {
  const std::unique_ptr<QFileDialog> browser = CreateBrowser(owner);
  if (browser->exec() != QDialog::Accepted) return false;
  const QStringList chosen = browser->selectedFiles();
  if (chosen.isEmpty()) return false;
  // A folder typed into the name field is chosen without a selection change.
  Directory = chosen.first();
  return true;
}

}  // namespace quenrift
