/*
 * Maps the stages of a backup onto two windows it refers to but does not own, swapping the main
 * window for the walk dialog and back.
 */
#include "shell/window_backup_observer.h"

#include <QCoreApplication>

#include "shell/texts.h"
#include "textmodule/text_slots.h"

namespace quenrift {

WindowBackupObserver::WindowBackupObserver(QWidget& mainWindow, TForm3& walkDialog)
    : mainWindow_(mainWindow), walkDialog_(walkDialog) {}

void WindowBackupObserver::BackupBegins(const std::string& sourceName) {
  mainWindow_.hide();
  walkDialog_.Prepare(QText(kTextBackupCaption), sourceName, QText(kTextCreatingImage), QText(kTextWaitAMoment));
  walkDialog_.Present();
}

void WindowBackupObserver::BackupProgress(const BackupStatus& status) {
  walkDialog_.Label1->setText(QStr(status.SectorLabel()));
  walkDialog_.Label2->setText(QStr(status.PercentLabel()));
  walkDialog_.Label3->setText(QStr(status.UnreadableLabel()));
}

void WindowBackupObserver::BackupEnds() {
  // TForm3 refuses this while cancelRequested is false.
  walkDialog_.close();
  mainWindow_.show();
}

// A click on Cancel reaches the dialog only when events are processed here during the copy.
void WindowBackupObserver::Pump() { QCoreApplication::processEvents(); }

}  // namespace quenrift
