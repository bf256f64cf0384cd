#include "cli/backup_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "cli/console_prompter.h"
#include "cli/open_source.h"
#include "cli/progress_line.h"
#include "platform/interrupt.h"
#include "platform/utf8_path.h"
#include "source/image_backup.h"

namespace quenrift {
namespace {

// The walk dialog of the command line: a progress line, and Ctrl-C as Cancel.
class ConsoleBackupObserver final : public BackupObserver {
 public:
  ConsoleBackupObserver(bool& cancelRequested, ProgressLine& progress, uint32_t bytesPerSector)
      : cancelRequested_(cancelRequested), progress_(progress), bytesPerSector_(bytesPerSector) {}

  void BackupBegins(const std::string&) override { start_ = Clock::now(); }

  void BackupProgress(const BackupStatus& status) override {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double megabytes = static_cast<double>(status.current - status.range.first) * bytesPerSector_ / 1e6;
    char line[160];
    std::snprintf(line, sizeof line, "backup  sector %lld  %s  unreadable %lld  %.1f MB/s",
                  static_cast<long long>(status.current), status.percent.c_str(),
                  static_cast<long long>(status.unreadable), seconds > 0 ? megabytes / seconds : 0.0);
    progress_.Show(line, false);
  }

  void BackupEnds() override { progress_.End(); }

  void Pump() override {
    if (!InterruptRequested()) return;
    interrupted_ = true;
    cancelRequested_ = true;
  }

  bool interrupted() const { return interrupted_; }

 private:
  using Clock = std::chrono::steady_clock;

  bool& cancelRequested_;
  ProgressLine& progress_;
  uint32_t bytesPerSector_;
  Clock::time_point start_{};
  bool interrupted_ = false;
};

// Ends the progress line before a message, so that the message stands on a
// line of its own. Nobody is there to answer a question (whether to delete
// an unfinished image): it is not asked, and the answer is No, so the image
// is kept, cut to the sectors copied, and the message after says so.
class BackupPrompter final : public Prompter {
 public:
  BackupPrompter(Prompter& prompter, ProgressLine& progress) : prompter_(prompter), progress_(progress) {}

  PromptAnswer Show(Notice notice, const std::string& detail) override {
    progress_.End();
    if (ButtonsFor(notice) == PromptButtons::YesNo) return PromptAnswer::No;
    return prompter_.Show(notice, detail);
  }

 private:
  Prompter& prompter_;
  ProgressLine& progress_;
};

// The save dialog asks before replacing a file; with nobody to answer, the answer is no.
bool ImageExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(PathOfUtf8(path), error).type() != std::filesystem::file_type::not_found;
}

}  // namespace

int RunBackupCommand(const BackupOptions& options) {
  SourceVolume source;
  OpenOutcome outcome;
  if (!OpenSourceOrReport(source, options.source, outcome)) return 1;
  ConsolePrompter console;
  // The scan-range fields as an open fills them: the whole source.
  const std::string firstText = options.first.value_or("0");
  const std::string lastText = options.last.value_or(std::to_string(source.activeGeometry.lastSector));
  const std::optional<SectorRun> range = CheckBackupRange(source, firstText, lastText, console);
  if (!range) return 1;
  if (ImageExists(options.image)) {
    PrintError("the image file exists already and is not overwritten", options.image);
    return 1;
  }

  ProgressLine progress(ProgressStyleForStandardError(false));
  BackupPrompter prompter(console, progress);
  bool cancelRequested = false;
  ConsoleBackupObserver observer(cancelRequested, progress, source.activeGeometry.bytesPerSector);
  InstallInterruptHandler();
  const BackupOutcome backup = RunImageBackup(source, *range, options.image, cancelRequested, observer, prompter);
  if (observer.interrupted()) return 130;
  return backup.end == BackupEnd::Finished ? 0 : 1;
}

}  // namespace quenrift
