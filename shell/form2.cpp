/*
 * Builds the recovery dialog and turns its clicks into values of recoveryControl, in flags held by
 * reference that must outlive it. The handlers halt nothing themselves; a click takes effect where
 * the flag is read.
 */
#include "shell/form2.h"

#include <QCloseEvent>
#include <algorithm>
#include <limits>

#include "shell/texts.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {


}  // namespace

TForm2::TForm2(RunFlags& flags) : ProgressDialog("Form2", 271, 153), flags_(flags) {
  Label4 = AddLabel("Label4", 64, 11);
  Label2 = AddLabel("Label2", 40, 35);
  Label3 = AddLabel("Label3", 52, 59);
  Label1 = AddLabel("Label1", 28, 83);
  // A thin bar in the gap above the buttons, as wide as they span.
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(40, 102, 195, 6);
  ProgressBar1->setTextVisible(false);
  SpeedButton1 = AddButton("SpeedButton1", 40, 112, 73, 25);
  SpeedButton1->setCheckable(true);
  Button2 = AddButton("Button2", 160, 112, 75, 25);
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TForm2::SpeedButton1Click() {
  // The clicked signal comes after the toggle has flipped, so isChecked() is already the new
  // state.
  flags_.recoveryControl = SpeedButton1->isChecked() ? kRecoveryPause : kRecoveryRun;
  ShowPauseCaption();
}

void TForm2::Button2Click() { flags_.recoveryControl = kRecoveryStop; }

void TForm2::ReleasePause() {
  // setChecked() emits no clicked signal, so recoveryControl keeps its value and the caption needs
  // its own refresh.
  SpeedButton1->setChecked(false);
  ShowPauseCaption();
}

void TForm2::ShowShareDone(uint32_t done, uint32_t total) {
  // A bar whose range is empty shows Qt's busy animation instead of a share.
  const int maximum = static_cast<int>(std::clamp<uint32_t>(total, 1, std::numeric_limits<int>::max()));
  ProgressBar1->setRange(0, maximum);
  // QProgressBar ignores values outside its range, hence the cap: 12 of 10 sets 10, a full bar.
  ProgressBar1->setValue(static_cast<int>(std::min<uint32_t>(done, static_cast<uint32_t>(maximum))));
}

void TForm2::ShowPauseCaption() { SpeedButton1->setText(QText(SpeedButton1->isChecked() ? kTextResume : kTextPause)); }

void TForm2::closeEvent(QCloseEvent* event) {
  // Spontaneous closes come from the window system; the program's own close() still gets through.
  if (event->spontaneous()) event->ignore();
}

}  // namespace quenrift
