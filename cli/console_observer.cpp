#include "cli/console_observer.h"

#include <cstdio>

#include "cli/console_prompter.h"
#include "platform/interrupt.h"

namespace quenrift {
namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ConsoleObserver::ConsoleObserver(RunFlags& flags, ProgressStyle style, uint32_t bytesPerSector,
                                 SectorNumber scanStart)
    : flags_(flags), progress_(style), bytesPerSector_(bytesPerSector), scanStart_(scanStart) {}

double ConsoleObserver::Since(Clock::time_point start) const {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void ConsoleObserver::SurveyBegins(const std::string&) {
  surveyStart_ = Clock::now();
  phase_ = "survey";
}

void ConsoleObserver::SurveyProgress(SectorNumber current, const std::string& percent, uint32_t found) {
  found_ = found;
  const double seconds = Since(surveyStart_);
  const double megabytes = static_cast<double>(current - scanStart_) * bytesPerSector_ / 1e6;
  char line[160];
  std::snprintf(line, sizeof line, "survey  sector %lld  %s  PDFs found %u  %.1f MB/s",
                static_cast<long long>(current), percent.c_str(), found,
                seconds > 0 ? megabytes / seconds : 0.0);
  progress_.Show(line, false);
}

void ConsoleObserver::SurveyEnds() {
  surveySeconds_ = Since(surveyStart_);
  progress_.End();
}

void ConsoleObserver::ClusterLayoutInferred(const InferredClusters& layout, bool applied) {
  inferredLayout_ = layout;
  inferredLayoutApplied_ = applied;
}

void ConsoleObserver::CarvingBegins(const std::string&) {
  carveStart_ = Clock::now();
  phase_ = "carve";
}

void ConsoleObserver::CarvingProgress(uint32_t rescued, int percent, SectorNumber sector) {
  rescued_ = rescued;
  char line[160];
  if (sector >= 0) {
    std::snprintf(line, sizeof line, "carve   sector %lld  %d%%  PDFs found %u  rescued %u",
                  static_cast<long long>(sector), percent, found_, rescued);
  } else {
    std::snprintf(line, sizeof line, "carve   second walk  %d%%  PDFs found %u  rescued %u", percent, found_,
                  rescued);
  }
  progress_.Show(line, false);
}

void ConsoleObserver::CarverProgress(SectorNumber nextSector) {
  char line[160];
  std::snprintf(line, sizeof line, "carve   sector %lld  PDFs found %u  rescued %u",
                static_cast<long long>(nextSector), found_, rescued_);
  progress_.Show(line, false);
}

void ConsoleObserver::PdfWritten(const std::string& path, SectorNumber firstSector, int64_t bytes,
                                 const std::vector<SectorRun>& runs) {
  written_.push_back({BaseName(path), firstSector, bytes, runs, false, PdfState::Damaged, {}, {}, {}});
}

void ConsoleObserver::PdfWriteFailed(const std::string& path) {
  failedWrites_.push_back(path);
  progress_.End();
  PrintError("could not write the rescued PDF", path);
}

void ConsoleObserver::CheckBegins(uint32_t) {
  carveSeconds_ = Since(carveStart_);
  checkStart_ = Clock::now();
  checkRan_ = true;
  phase_ = "check";
}

void ConsoleObserver::CheckProgress(uint32_t done, uint32_t pdfs, SectorNumber sector) {
  char line[160];
  std::snprintf(line, sizeof line, "check   PDF %u of %u  sector %lld", done, pdfs, static_cast<long long>(sector));
  progress_.Show(line, false);
}

void ConsoleObserver::PdfChecked(const CheckedPdf& pdf) {
  const std::string name = BaseName(pdf.path);
  for (WrittenPdf& written : written_) {
    if (written.name != name) continue;
    written.checked = true;
    written.state = pdf.state;
    written.bytes = pdf.bytes;
    written.runs = pdf.runs;
    written.holes = pdf.holes;
    written.reason = pdf.reason;
    written.salvaged = pdf.salvaged;
    if (written.salvaged) written.salvaged->path = BaseName(written.salvaged->path);
  }
}

void ConsoleObserver::CheckEnds(const PdfStateCounts& counts) {
  checkSeconds_ = Since(checkStart_);
  stateCounts_ = counts;
}

void ConsoleObserver::RunEnds(uint32_t) {
  if (!checkRan_) carveSeconds_ = Since(carveStart_);
  progress_.End();
}

void ConsoleObserver::Pump() {
  if (!InterruptRequested()) return;
  // Ctrl-C is the walk dialog's Cancel and the recovery dialog's Stop at once.
  interrupted_ = true;
  flags_.cancelRequested = true;
  flags_.recoveryControl = kRecoveryStop;
}

}  // namespace quenrift
