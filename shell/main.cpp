// quenrift: the desktop program. Takes no arguments; shows the main window in
// the language of the locale.
#include <QApplication>
#include <QMessageBox>

#include "platform/executable_path.h"
#include "shell/message_box_prompter.h"
#include "shell/start_up.h"
#include "textmodule/text_catalogue.h"

int main(int argc, char** argv) {
  using namespace quenrift;
  QApplication application(argc, argv);
  // The program ends when its main window closes, not when the last window
  // of the moment does: the main window is hidden during every long walk.
  QApplication::setQuitOnLastWindowClosed(false);

  const std::string programPath = ExecutablePath();
  std::string moduleError;
  if (!LoadTextModule(programPath, moduleError)) {
    // Without the texts there is no language to speak; the reason is technical anyway.
    QMessageBox::critical(nullptr, "Quenrift", QString::fromStdString(moduleError));
    return 1;
  }
  const std::string exeDir = QCoreApplication::applicationDirPath().toStdString() + "/";
  MessageBoxPrompter prompter;
  DesktopServices services;
  const std::unique_ptr<TForm1> form = StartUp(exeDir, prompter, services);
  if (!form) return 1;
  form->show();
  return QApplication::exec();
}
