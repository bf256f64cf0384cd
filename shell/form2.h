#pragma once

#include <QProgressBar>

#include "engine/run_flags.h"
#include "shell/progress_dialog.h"

namespace quenrift {

// The recovery dialog of the carving pass and of the check after it: source,
// progress, sector and successes, a bar of the share done, with Pause (a
// toggle) and Stop.
class TForm2 final : public ProgressDialog {
 public:
  explicit TForm2(RunFlags& flags);

  QLabel* Label4;  // source
  QLabel* Label2;  // progress
  QLabel* Label3;  // sector
  QLabel* Label1;  // successes
  QProgressBar* ProgressBar1;
  QPushButton* SpeedButton1;
  QPushButton* Button2;

  // Pause while the toggle is down, run when it is released. The toggle says
  // what pressing it does next: "Resume" while down, "Pause" while up.
  void SpeedButton1Click();
  // Stop.
  void Button2Click();

  // The toggle up and reading "Pause", as a run begins.
  void ReleasePause();
  // The bar at done of total; an empty bar when there is nothing to do.
  void ShowShareDone(uint32_t done, uint32_t total);

 protected:
  // Without a close box the dialog goes only when the run ends.
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowPauseCaption();

  RunFlags& flags_;
};

}  // namespace quenrift
