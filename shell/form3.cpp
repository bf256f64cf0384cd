/*
 * Lays out the labels and the button once, in the constructor; Prepare then refills the texts for
 * each walk. The button stops nothing itself: it sets a flag in the shared RunFlags, the same one
 * that decides whether the dialog may close.
 */
#include "shell/form3.h"

#include <QCloseEvent>

#include "shell/texts.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {


}  // namespace

TForm3::TForm3(RunFlags& flags) : ProgressDialog("Form3", 241, 172), flags_(flags) {
  Label4 = AddLabel("Label4", 18, 16);
  Label1 = AddLabel("Label1", 18, 40);
  Label2 = AddLabel("Label2", 18, 64);
  Label3 = AddLabel("Label3", 18, 88);
  Button1 = AddButton("Button1", 88, 128, 75, 25);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm3::Button1Click() { flags_.cancelRequested = true; }

void TForm3::Prepare(const QString& caption, const std::string& sourceName, const QString& line1,
                     const QString& line2) {
  setWindowTitle(caption);
  Label4->setText(QText(kTextSource) + QStr(sourceName));
  Label1->setText(line1);
  Label2->setText(line2);
  Label3->clear();
  Button1->setText(QText(kTextCancel));
}

void TForm3::closeEvent(QCloseEvent* event) {
  // An ignored event makes close() leave the dialog visible, so the flag must be set before the
  // walk's end closes it.
  if (!flags_.cancelRequested) event->ignore();
}

}  // namespace quenrift
