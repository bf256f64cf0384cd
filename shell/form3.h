#pragma once

#include <string>

#include "engine/run_flags.h"
#include "shell/progress_dialog.h"

namespace quenrift {

// The walk dialog of the survey and the backup: source, sector, percentage
// and errors or finds, with Cancel.
class TForm3 final : public ProgressDialog {
 public:
  explicit TForm3(RunFlags& flags);

  QLabel* Label4;  // source
  QLabel* Label1;  // sector
  QLabel* Label2;  // percentage
  QLabel* Label3;  // errors or finds
  QPushButton* Button1;

  // Cancel.
  void Button1Click();

  // The texts of one walk: the caption, the source after "Source:", the
  // first two lines, an empty third line and "Cancel".
  void Prepare(const QString& caption, const std::string& sourceName, const QString& line1, const QString& line2);

 protected:
  // FormClose: the dialog stays while its walk runs; the walk sets
  // cancelRequested before it closes the dialog.
  void closeEvent(QCloseEvent* event) override;

 private:
  RunFlags& flags_;
};

}  // namespace quenrift
