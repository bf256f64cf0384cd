#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "engine/run_observer.h"
#include "shell/form2.h"
#include "shell/form3.h"
#include "source/original_names.h"
#include "source/read_faults.h"

namespace quenrift {

// The window's side of a rescue run: the main window hides when the survey
// begins, the walk dialog shows the survey and the recovery dialog the
// carving pass and the check of the written PDFs after it; pending input
// (Cancel, Pause, Stop) is handled in Pump().
class WindowRunObserver final : public RunObserver {
 public:
  WindowRunObserver(QWidget& mainWindow, TForm2& recoveryDialog, TForm3& walkDialog);

  void SurveyBegins(const std::string& sourceName) override;
  void SurveyProgress(SectorNumber current, const std::string& percent, uint32_t found) override;
  void SurveyEnds() override;
  void CarvingBegins(const std::string& sourceName) override;
  void CarvingProgress(uint32_t rescued, int percent, SectorNumber sector) override;
  void CarverProgress(SectorNumber nextSector) override;
  void PdfWritten(const std::string& path, SectorNumber firstSector, int64_t bytes,
                  const std::vector<SectorRun>& runs) override;
  void PdfWriteFailed(const std::string& path, const std::string& reason) override;
  void CheckBegins(uint32_t pdfs) override;
  void CheckProgress(uint32_t done, uint32_t pdfs, SectorNumber sector) override;
  void RebuildBegins(uint32_t pdfs) override;
  void RebuildProgress(const RebuildStatus& status) override;
  void CheckEnds(const PdfStateCounts& counts) override;
  void SourceReadFaults(const ReadFaults& faults) override { readFaults_ = faults; }
  void RunEnds(uint32_t rescuedCount) override;
  void Pump() override;

  // The PDFs written, by file name, in the order written.
  const std::vector<WrittenStart>& written() const { return written_; }
  // The PDFs that were carved but could not be written.
  const std::vector<std::string>& failedWrites() const { return failedWrites_; }
  const PdfStateCounts& stateCounts() const { return stateCounts_; }
  const ReadFaults& readFaults() const { return readFaults_; }

 private:
  // The progress line and the bar at done of pdfs checked.
  void ShowCheck(uint32_t done, uint32_t pdfs);

  QWidget& mainWindow_;
  TForm2& recoveryDialog_;
  TForm3& walkDialog_;
  std::vector<WrittenStart> written_;
  std::vector<std::string> failedWrites_;
  PdfStateCounts stateCounts_{};
  // Set once the rebuild began: the bar and the line are the rebuild's to the end.
  bool rebuildBegan_ = false;
  ReadFaults readFaults_;
};

}  // namespace quenrift
