#include "shell/window_run_observer.h"

#include <QCoreApplication>
#include <algorithm>

#include "platform/utf8_path.h"
#include "shell/texts.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {


QString SectorLine(SectorNumber sector) { return QText(kTextSector) + QString::number(sector); }

constexpr uint32_t kRebuildBarSteps = 1000;

}  // namespace

WindowRunObserver::WindowRunObserver(QWidget& mainWindow, TForm2& recoveryDialog, TForm3& walkDialog)
    : mainWindow_(mainWindow), recoveryDialog_(recoveryDialog), walkDialog_(walkDialog) {}

void WindowRunObserver::SurveyBegins(const std::string& sourceName) {
  mainWindow_.hide();
  walkDialog_.Prepare(QText(kTextSearching), sourceName, QText(kTextSurveySector) + "0",
                      QText(kTextSurveyPercent) + "0");
  walkDialog_.Present();
}

void WindowRunObserver::SurveyProgress(SectorNumber current, const std::string& percent, uint32_t found) {
  walkDialog_.Label1->setText(QText(kTextSurveySector) + QString::number(current));
  walkDialog_.Label2->setText(QText(kTextSurveyPercent) + QStr(percent));
  walkDialog_.Label3->setText(QText(kTextFound) + QString::number(found));
}

void WindowRunObserver::SurveyEnds() { walkDialog_.close(); }

void WindowRunObserver::CarvingBegins(const std::string& sourceName) {
  rebuildBegan_ = false;
  recoveryDialog_.setWindowTitle(QText(kTextRescuing));
  recoveryDialog_.Label4->setText(QText(kTextSource) + QStr(sourceName));
  recoveryDialog_.Label1->setText(QText(kTextSuccess));
  recoveryDialog_.Label2->setText(QText(kTextProgress));
  recoveryDialog_.Label3->setText(QText(kTextSector));
  recoveryDialog_.ReleasePause();
  recoveryDialog_.ShowShareDone(0, 100);
  recoveryDialog_.Button2->setText(QText(kTextStop));
  recoveryDialog_.Present();
}

void WindowRunObserver::CarvingProgress(uint32_t rescued, int percent, SectorNumber sector) {
  recoveryDialog_.Label1->setText(QText(kTextSuccess) + QString::number(rescued));
  recoveryDialog_.Label2->setText(QText(kTextProgress) + QString::number(percent) + "%");
  recoveryDialog_.ShowShareDone(static_cast<uint32_t>(std::max(percent, 0)), 100);
  // The second walk leaves the sector line alone.
  if (sector >= 0) recoveryDialog_.Label3->setText(SectorLine(sector));
}

void WindowRunObserver::CarverProgress(SectorNumber nextSector) {
  recoveryDialog_.Label3->setText(SectorLine(nextSector));
}

void WindowRunObserver::PdfWritten(const std::string& path, SectorNumber firstSector, int64_t,
                                   const std::vector<SectorRun>&) {
  written_.push_back({Utf8OfPath(PathOfUtf8(path).filename()), firstSector});
}

void WindowRunObserver::PdfWriteFailed(const std::string& path, const std::string&) {
  failedWrites_.push_back(path);
}

// The check and the rebuild take the progress line and the bar: after the
// carving pass at 100 % they would otherwise stand still until the end.
void WindowRunObserver::CheckBegins(uint32_t pdfs) { ShowCheck(0, pdfs); }

void WindowRunObserver::CheckProgress(uint32_t done, uint32_t pdfs, SectorNumber sector) {
  if (!rebuildBegan_) ShowCheck(done, pdfs);
  recoveryDialog_.Label3->setText(SectorLine(sector));
}

// The rebuild is a phase of its own, with the dialog's caption saying so;
// its bar counts the rebuild's steps in thousandths, and only grows.
void WindowRunObserver::RebuildBegins(uint32_t) {
  rebuildBegan_ = true;
  recoveryDialog_.setWindowTitle(QText(kTextRebuildingTitle));
  recoveryDialog_.Label2->setText(QText(kTextReadingAroundDamaged));
  recoveryDialog_.ShowShareDone(0, kRebuildBarSteps);
}

void WindowRunObserver::RebuildProgress(const RebuildStatus& status) {
  recoveryDialog_.Label2->setText(status.pdf == 0 ? QText(kTextReadingAroundDamaged)
                                                  : QText(kTextRebuildingPdf).arg(status.pdf).arg(status.pdfs));
  recoveryDialog_.ShowShareDone(static_cast<uint32_t>(status.ShareDone() * kRebuildBarSteps), kRebuildBarSteps);
  recoveryDialog_.Label3->setText(SectorLine(status.sector));
}

// The checks made on the second thread while the pass carved may leave no
// progress to tell after CheckBegins: the end says how far the check got.
// After a rebuild its last line stays.
void WindowRunObserver::CheckEnds(const PdfStateCounts& counts) {
  stateCounts_ = counts;
  if (rebuildBegan_) return;
  const uint32_t checked = counts.intact + counts.rebuilt + counts.damaged;
  ShowCheck(checked, checked + counts.unchecked);
}

void WindowRunObserver::ShowCheck(uint32_t done, uint32_t pdfs) {
  recoveryDialog_.Label2->setText(QText(kTextCheckingPdf).arg(done).arg(pdfs));
  recoveryDialog_.ShowShareDone(done, pdfs);
}

void WindowRunObserver::RunEnds(uint32_t) { recoveryDialog_.close(); }

void WindowRunObserver::Pump() { QCoreApplication::processEvents(); }

}  // namespace quenrift
