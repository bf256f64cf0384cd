#include "shell/form2.h"

#include <QCloseEvent>

namespace quenrift {

TForm2::TForm2(RunFlags& flags) : ProgressDialog("Form2", 271, 153), flags_(flags) {
  Label4 = AddLabel("Label4", 64, 11);
  Label2 = AddLabel("Label2", 40, 35);
  Label3 = AddLabel("Label3", 52, 59);
  Label1 = AddLabel("Label1", 28, 83);
  SpeedButton1 = AddButton("SpeedButton1", 40, 112, 73, 25);
  SpeedButton1->setCheckable(true);
  Button2 = AddButton("Button2", 160, 112, 75, 25);
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TForm2::SpeedButton1Click() { flags_.recoveryControl = SpeedButton1->isChecked() ? kRecoveryPause : kRecoveryRun; }

void TForm2::Button2Click() { flags_.recoveryControl = kRecoveryStop; }

void TForm2::closeEvent(QCloseEvent* event) {
  if (event->spontaneous()) event->ignore();
}

}  // namespace quenrift
