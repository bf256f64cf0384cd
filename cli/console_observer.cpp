#include "cli/console_observer.h"

#include <cstdio>
#include <iostream>

#include "cli/console_prompter.h"
#include "platform/interrupt.h"

namespace quenrift {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{200};
constexpr std::chrono::seconds kLineEvery{10};

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ConsoleObserver::ConsoleObserver(RunFlags& flags, ProgressStyle style, uint32_t bytesPerSector,
                                 SectorNumber scanStart)
    : flags_(flags), style_(style), bytesPerSector_(bytesPerSector), scanStart_(scanStart) {}

double ConsoleObserver::Since(Clock::time_point start) const {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void ConsoleObserver::Show(const std::string& line, bool force) {
  if (style_ == ProgressStyle::Quiet) return;
  const Clock::time_point now = Clock::now();
  const auto every = style_ == ProgressStyle::Redraw ? std::chrono::duration_cast<Clock::duration>(kRedrawEvery)
                                                     : std::chrono::duration_cast<Clock::duration>(kLineEvery);
  if (!force && now - lastShown_ < every) return;
  lastShown_ = now;
  if (style_ == ProgressStyle::Redraw) {
    std::cerr << '\r' << line << "\033[K" << std::flush;
    lineOpen_ = true;
  } else {
    std::cerr << line << std::endl;
  }
}

void ConsoleObserver::EndLine() {
  if (lineOpen_) std::cerr << std::endl;
  lineOpen_ = false;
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
  Show(line, false);
}

void ConsoleObserver::SurveyEnds() {
  surveySeconds_ = Since(surveyStart_);
  EndLine();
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
  Show(line, false);
}

void ConsoleObserver::CarverProgress(SectorNumber nextSector) {
  char line[160];
  std::snprintf(line, sizeof line, "carve   sector %lld  PDFs found %u  rescued %u",
                static_cast<long long>(nextSector), found_, rescued_);
  Show(line, false);
}

void ConsoleObserver::PdfWritten(const std::string& path, SectorNumber firstSector, int64_t bytes,
                                 const std::vector<SectorRun>& runs) {
  written_.push_back({BaseName(path), firstSector, bytes, runs});
}

void ConsoleObserver::PdfWriteFailed(const std::string& path) {
  failedWrites_.push_back(path);
  EndLine();
  PrintError("could not write the rescued PDF", path);
}

void ConsoleObserver::RunEnds(uint32_t) {
  carveSeconds_ = Since(carveStart_);
  EndLine();
}

void ConsoleObserver::Pump() {
  if (!InterruptRequested()) return;
  // Ctrl-C is the walk dialog's Cancel and the recovery dialog's Stop at once.
  interrupted_ = true;
  flags_.cancelRequested = true;
  flags_.recoveryControl = kRecoveryStop;
}

}  // namespace quenrift
