#pragma once

#include <QWidget>

#include "shell/form3.h"
#include "source/image_backup.h"

namespace quenrift {

// The window's side of a backup: the main window hides while the walk dialog
// shows the copy, and returns when it ends; Cancel is handled in Pump().
class WindowBackupObserver final : public BackupObserver {
 public:
  WindowBackupObserver(QWidget& mainWindow, TForm3& walkDialog);

  void BackupBegins(const std::string& sourceName) override;
  void BackupProgress(const BackupStatus& status) override;
  void BackupEnds() override;
  void Pump() override;

 private:
  QWidget& mainWindow_;
  TForm3& walkDialog_;
};

}  // namespace quenrift
