#pragma once

#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace quenrift {

// Lets the user choose a folder with Qt's directory chooser (folders only),
// opening on Directory.
class TSDirDlg {
 public:
  QString Caption = "Please select a folder";
  // In: the folder to open on (empty: the current folder). Out: the folder
  // last selected, which callers take only after Execute returned true.
  QString Directory;
  // Raised each time the selection moves to a folder.
  std::function<void()> OnChange;

  // Shows the chooser modally; true when the user chose a folder.
  bool Execute(QWidget* owner = nullptr);

  // The chooser as Execute shows it, opening on Directory.
  std::unique_ptr<QFileDialog> CreateBrowser(QWidget* owner);
};

// The folder a chooser opens on: the current folder for an empty text, and
// without a trailing separator except for the root.
QString StartFolder(const QString& directory);

}  // namespace quenrift
