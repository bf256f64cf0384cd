/*
 * Follows a rescue run by its events, redraws one progress line and gathers timings and results
 * for the report. A phase starts by stamping the clock, updates redraw the line, and EndPhase
 * leaves the closing line. Carving has no closing event, so the start of the check ends it, or
 * RunEnds when no check ran. Several events are also passed on to the listener, after the observer
 * has recorded its own share. Pump carries Ctrl-C into the flags shared with the run.
 */
#include "cli/console_observer.h"

#include <cstdio>
#include <cstdlib>

#include "cli/console_prompter.h"
#include "cli/progress_text.h"
#include "platform/interrupt.h"

namespace quenrift {
namespace {

// Entries are stored and matched by this name, the part after the last slash: "out/a.pdf" gives
// "a.pdf", and a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The flags are held by reference and must outlive the observer.
ConsoleObserver::ConsoleObserver(RunFlags& flags, ProgressStyle style, uint32_t bytesPerSector,
                                 SectorNumber scanStart)
    : flags_(flags), progress_(style), bytesPerSector_(bytesPerSector), scanStart_(scanStart) {}

// The clock is steady, so setting the system time during a run does not distort the durations.
double ConsoleObserver::Since(Clock::time_point start) const {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void ConsoleObserver::SurveyBegins(const std::string&) {
  surveyStart_ = Clock::now();
  phase_ = "survey";
}

void ConsoleObserver::SurveyProgress(SectorNumber current, const std::string& percent, uint32_t found) {
  found_ = found;
  // Counted from the scan's start, not from sector 0: at sector 1500 of a scan from 1000, 500 are
  // surveyed, and the rate rests on those.
  surveyed_ = current - scanStart_;
  const double seconds = Since(surveyStart_);
  // Reads the leading number of the text and stops at what follows it: "25%" becomes 0.25. Text
  // without a number becomes 0.
  const double fraction = std::strtod(percent.c_str(), nullptr) / 100.0;
  char line[160];
  std::snprintf(line, sizeof line, "survey  %s  sector %lld  PDFs found %u  %s  %s", percent.c_str(),
                static_cast<long long>(current), found,
                RateText(static_cast<double>(surveyed_) * bytesPerSector_, seconds).c_str(),
                TimeLeftText(seconds, fraction).c_str());
  progress_.Show(line, false);
}

void ConsoleObserver::SurveyEnds() {
  surveySeconds_ = Since(surveyStart_);
  EndPhase(PhaseDoneText("survey", surveySeconds_,
                         std::to_string(surveyed_) + " sectors  " +
                             RateText(static_cast<double>(surveyed_) * bytesPerSector_, surveySeconds_) +
                             "  PDFs found " + std::to_string(found_)));
}

void ConsoleObserver::EndPhase(const std::string& line) {
  progress_.Show(line, true);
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
  carvePercent_ = percent;
  // A negative sector stands for the second walk, which is shown without a position.
  ShowCarving(sector >= 0 ? "sector " + std::to_string(sector) : std::string("second walk"));
}

// Brings only a new sector; the percentage and counts shown are those of the last CarvingProgress.
void ConsoleObserver::CarverProgress(SectorNumber nextSector) { ShowCarving("sector " + std::to_string(nextSector)); }

// One format for the pass and for the carver at work inside it: the pass
// goes from the last hit to the first, so its share done is what tells.
void ConsoleObserver::ShowCarving(const std::string& where) {
  char line[200];
  // Dividing by 100.0 keeps the fraction: 40 gives 0.4, where whole-number division would give 0
  // until the end.
  std::snprintf(line, sizeof line, "carve   %d%%  %s  PDFs found %u  rescued %u  %s", carvePercent_, where.c_str(),
                found_, rescued_, TimeLeftText(Since(carveStart_), carvePercent_ / 100.0).c_str());
  progress_.Show(line, false);
}

void ConsoleObserver::EndCarving() {
  carveSeconds_ = Since(carveStart_);
  EndPhase(PhaseDoneText("carve", carveSeconds_, "rescued " + std::to_string(rescued_)));
}

void ConsoleObserver::SurveyReached(SurveyPoint point, SectorNumber next, const HitList& hits,
                                    const ReadFaults& faults) {
  if (point == SurveyPoint::Stopped) surveyStoppedAt_ = next;
  if (listener_ != nullptr) listener_->SurveyReached(point, next, hits, faults);
}

void ConsoleObserver::PdfWritten(const std::string& path, SectorNumber firstSector, int64_t bytes,
                                 const std::vector<SectorRun>& runs) {
  // Filled by position, so the order of WrittenPdf's fields matters here. The state is only a
  // placeholder while checked is false; PdfChecked brings the real one.
  written_.push_back({BaseName(path), firstSector, bytes, runs, false, PdfState::Damaged, {}, {}, {}, {}});
  if (listener_ != nullptr) listener_->PdfWritten(path, firstSector, bytes, runs);
}

void ConsoleObserver::PdfWriteFailed(const std::string& path, const std::string& reason) {
  failedWrites_.push_back({BaseName(path), reason});
  // The error goes to stderr too, so the progress line is ended first.
  progress_.End();
  PrintError("could not write the rescued PDF", path + ": " + reason);
}

void ConsoleObserver::CheckBegins(uint32_t) {
  EndCarving();
  checkStart_ = Clock::now();
  // Keeps RunEnds from closing the carve a second time, which would add the time of the check to
  // carveSeconds_.
  checkRan_ = true;
  phase_ = "check";
}

void ConsoleObserver::CheckProgress(uint32_t done, uint32_t pdfs, SectorNumber sector) {
  // With no PDFs the fraction is 0 instead of a division by zero; 3 of 12 gives 0.25.
  ShowCheckLine("PDF " + std::to_string(done) + " of " + std::to_string(pdfs) + "  sector " + std::to_string(sector),
                pdfs > 0 ? static_cast<double>(done) / pdfs : 0.0);
}

void ConsoleObserver::ShowCheckLine(const std::string& what, double fraction) {
  // Check progress that arrives after a rebuild belongs to the salvage and is timed from
  // rebuildStart_, which RebuildEnds sets anew.
  const std::string line = (rebuildRan_ ? "salvage " : "check   ") + what + "  " +
                           TimeLeftText(Since(rebuildRan_ ? rebuildStart_ : checkStart_), fraction);
  progress_.Show(line, false);
}

void ConsoleObserver::RebuildBegins(uint32_t) {
  // Leaves the check's line now, before the rebuild takes over the display; CheckEnds then leaves
  // none.
  EndPhase(PhaseDoneText("check", Since(checkStart_), "PDFs " + std::to_string(written_.size())));
  rebuildStart_ = Clock::now();
  rebuildRan_ = true;
  phase_ = "rebuild";
}

// The medium around the damaged PDFs is read once before any is rebuilt;
// the share done is counted in steps, and only grows.
void ConsoleObserver::RebuildProgress(const RebuildStatus& status) {
  const std::string what = status.pdf == 0 ? "reading around the damaged PDFs"
                                           : "rebuilding damaged PDF " + std::to_string(status.pdf) + " of " +
                                                 std::to_string(status.pdfs);
  char share[16];
  // The cast cuts off decimals, so a share of 0.999 shows as 99% and 100% waits for the full
  // share.
  std::snprintf(share, sizeof share, "%d%%", static_cast<int>(status.ShareDone() * 100));
  progress_.Show("rebuild " + what + "  " + share + "  sector " + std::to_string(status.sector) + "  " +
                     rebuildLeft_.Text(Since(rebuildStart_), status.ShareDone()),
                 false);
}

void ConsoleObserver::RebuildEnds(uint32_t rebuilt) {
  EndPhase(PhaseDoneText("rebuild", Since(rebuildStart_), "rebuilt " + std::to_string(rebuilt)));
  rebuildStart_ = Clock::now();
}

// Completes the entry PdfWritten made, found by base name. Size and runs are replaced as well, so
// the report describes the file as it is after the check. A name without an entry changes nothing
// here, but the listener still hears of it.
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
    written.damage = pdf.damage;
    written.encryption = pdf.encryption;
    written.signature = pdf.signature;
    written.salvaged = pdf.salvaged;
    written.unreadable = pdf.unreadable;
    // Only the stored copy is shortened; the listener gets pdf with its full paths.
    if (written.salvaged) written.salvaged->path = BaseName(written.salvaged->path);
  }
  if (listener_ != nullptr) listener_->PdfChecked(pdf);
}

void ConsoleObserver::CheckEnds(const PdfStateCounts& counts) {
  // Measured from CheckBegins, so a rebuild and the salvage after it are included.
  checkSeconds_ = Since(checkStart_);
  stateCounts_ = counts;
  // The rebuild left its own line when it ended.
  if (!rebuildRan_) EndPhase(PhaseDoneText("check", checkSeconds_, "PDFs " + std::to_string(written_.size())));
  progress_.End();
  if (listener_ != nullptr) listener_->CheckEnds(counts);
}

void ConsoleObserver::RunEnds(uint32_t rescuedCount) {
  // Set before EndCarving, whose closing line prints this count.
  rescued_ = rescuedCount;
  if (!checkRan_) EndCarving();
  progress_.End();
  if (listener_ != nullptr) listener_->RunEnds(rescuedCount);
}

// An interrupt reaches the run only through this call, so it takes effect at the next Pump.
// interrupted_ is not reset afterwards, which lets the report tell a stopped run.
void ConsoleObserver::Pump() {
  if (!InterruptRequested()) return;
  // Ctrl-C is the walk dialog's Cancel and the recovery dialog's Stop at once.
  interrupted_ = true;
  flags_.cancelRequested = true;
  flags_.recoveryControl = kRecoveryStop;
}

}  // namespace quenrift
