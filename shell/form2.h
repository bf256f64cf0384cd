#pragma once

#include "engine/run_flags.h"
#include "shell/progress_dialog.h"

namespace quenrift {

// The recovery dialog of the carving pass: source, successes, progress and
// sector, with Pause (a toggle) and Stop.
class TForm2 final : public ProgressDialog {
 public:
  explicit TForm2(RunFlags& flags);

  QLabel* Label4;  // source
  QLabel* Label2;  // progress
  QLabel* Label3;  // sector
  QLabel* Label1;  // successes
  QPushButton* SpeedButton1;
  QPushButton* Button2;

  // Pause while the toggle is down, run when it is released.
  void SpeedButton1Click();
  // Stop.
  void Button2Click();

 protected:
  // Without a close box the dialog goes only when the run ends.
  void closeEvent(QCloseEvent* event) override;

 private:
  RunFlags& flags_;
};

}  // namespace quenrift
