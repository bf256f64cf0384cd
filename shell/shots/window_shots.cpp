// window_shots: pictures of the window for the README, in the language of
// the locale. Opens IMAGE as "Open IMG file" would, unfolds the viewer and
// saves the main window as PREFIX-main.png; then rescues into TARGET and
// saves the recovery dialog as PREFIX-check.png while it checks PDFs.
//
//   window_shots PROGRAM_FOLDER IMAGE TARGET PREFIX
//
// PROGRAM_FOLDER holds the branding file, as beside the program.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <iostream>
#include <memory>

#include "platform/executable_path.h"
#include "shell/form2.h"
#include "shell/start_up.h"
#include "shell/texts.h"
#include "shell/window_run_observer.h"
#include "textmodule/notice_wording.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

// Answers the open dialog with the image; nothing else is asked.
class ImageChoosingServices final : public ShellServices {
 public:
  explicit ImageChoosingServices(std::string image) : image_(std::move(image)) {}
  std::optional<std::string> RunFileDialog(QFileDialog&) override { return image_; }
  bool RunFolderPicker(TSDirDlg&) override { return false; }
  void OpenWebAddress(const std::string&) override {}
  void OpenFolder(const std::string&) override {}

 private:
  std::string image_;
};

// Messages go to the terminal: a modal box would stop the pictures.
class TerminalPrompter final : public WindowPrompter {
 public:
  PromptAnswer Show(Notice notice, const std::string& detail) override {
    std::cerr << Text(WordingOf(notice).text) << ' ' << detail << '\n';
    return ButtonsFor(notice) == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
  }
  void ShowWithSuffix(int textSlot, const std::string& suffix, int) override {
    std::cerr << Text(textSlot) << suffix << '\n';
  }
  bool ShowWithAction(int textSlot, const std::string& suffix, int, int) override {
    std::cerr << Text(textSlot) << suffix << '\n';
    return false;
  }
};

// How many PDFs the recovery dialog's progress line says are checked: the
// line is the language's template with its two numbers in. Nothing while it
// tells of something else.
std::optional<int> PdfsChecked(const TForm2& dialog) {
  QString pattern = QRegularExpression::escape(QText(kTextCheckingPdf));
  // escape() puts a backslash before each '%'.
  pattern.replace("\\%1", "(\\d+)").replace("\\%2", "\\d+");
  const QRegularExpressionMatch match = QRegularExpression("^" + pattern + "$").match(dialog.Label2->text());
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toInt();
}

// The widget under a plain caption bar with its title, as a window manager
// would frame it: the caption names the open source.
bool Save(QWidget& widget, const QString& path) {
  QCoreApplication::processEvents();
  constexpr int kCaptionHeight = 24;
  const QPixmap body = widget.grab();
  QImage picture(body.width(), body.height() + kCaptionHeight, QImage::Format_RGB32);
  picture.fill(QColor(0x3C, 0x5A, 0x8C));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  painter.setFont(CatalogueFont(13));
  painter.drawText(QRect(8, 0, body.width() - 16, kCaptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   widget.windowTitle());
  painter.drawPixmap(0, kCaptionHeight, body);
  painter.end();
  if (picture.save(path)) return true;
  std::cerr << "window_shots: could not save " << path.toStdString() << '\n';
  return false;
}

}  // namespace
}  // namespace quenrift

int main(int argc, char** argv) {
  using namespace quenrift;
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc != 5) {
    std::cerr << "usage: window_shots PROGRAM_FOLDER IMAGE TARGET PREFIX\n";
    return 2;
  }
  const QString prefix = QString::fromLocal8Bit(argv[4]);
  std::string moduleError;
  if (!LoadTextModule(ExecutablePath(), moduleError)) {
    std::cerr << "window_shots: " << moduleError << '\n';
    return 1;
  }
  TerminalPrompter prompter;
  ImageChoosingServices services(argv[2]);
  const std::unique_ptr<TForm1> form = StartUp(std::string(argv[1]) + "/", prompter, services);
  if (!form) return 1;
  form->show();
  form->Button10->click();
  form->Edit2->setText(QString::fromLocal8Bit(argv[3]));
  form->SpeedButton1->click();
  if (!Save(*form, prefix + "-main.png")) return 1;

  // The rescue runs inside the click; the timer fires while it pumps events
  // and takes the dialog once the check has counted a few PDFs.
  bool taken = false;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    TForm2& dialog = *form->Form2;
    if (taken || !dialog.isVisible() || PdfsChecked(dialog).value_or(0) < 2) return;
    taken = Save(dialog, prefix + "-check.png");
  });
  watch.start();
  form->Button12->click();
  if (!taken) std::cerr << "window_shots: the check ended before a picture of it could be taken\n";
  return taken ? 0 : 1;
}
