#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "cli/progress_text.h"
#include "engine/run_flags.h"
#include "engine/run_observer.h"
#include "source/read_faults.h"

namespace quenrift {

// A PDF the run wrote, for the report.
struct WrittenPdf {
  std::string name;
  SectorNumber sector = 0;
  int64_t bytes = 0;
  std::vector<SectorRun> runs;  // the final runs once checked
  bool checked = false;
  PdfState state = PdfState::Damaged;
  std::vector<ByteRange> holes;
  std::string reason;  // a fault that left it as carved
  PdfDamage damage;    // what the check of the carve found wrong first
  std::optional<SalvagedCopy> salvaged;
  PdfEncryption encryption = PdfEncryption::None;
  PdfSignatureState signature = PdfSignatureState::None;
  std::vector<SectorRun> unreadable{};  // sectors read as zeros
};

// A PDF (or a salvaged copy) the run could not write, and the system's reason.
struct UnwrittenPdf {
  std::string name;
  std::string reason;
};

// The command line's side of a rescue run: a progress line on stderr, Ctrl-C
// turned into Cancel and Stop, and what the report needs.
class ConsoleObserver final : public RunObserver {
 public:
  ConsoleObserver(RunFlags& flags, ProgressStyle style, uint32_t bytesPerSector, SectorNumber scanStart);

  void SurveyBegins(const std::string& sourceName) override;
  void SurveyProgress(SectorNumber current, const std::string& percent, uint32_t found) override;
  void SurveyEnds() override;
  void SurveyReached(SurveyPoint point, SectorNumber next, const HitList& hits, const ReadFaults& faults) override;
  void ClusterLayoutInferred(const InferredClusters& layout, bool applied) override;
  void CarvingBegins(const std::string& sourceName) override;
  void CarvingProgress(uint32_t rescued, int percent, SectorNumber sector) override;
  void CarverProgress(SectorNumber nextSector) override;
  void PdfWritten(const std::string& path, SectorNumber firstSector, int64_t bytes,
                  const std::vector<SectorRun>& runs) override;
  void PdfWriteFailed(const std::string& path, const std::string& reason) override;
  void CheckBegins(uint32_t pdfs) override;
  void CheckProgress(uint32_t done, uint32_t pdfs, SectorNumber sector) override;
  void PdfChecked(const CheckedPdf& pdf) override;
  void RebuildBegins(uint32_t pdfs) override;
  void RebuildProgress(const RebuildStatus& status) override;
  void RebuildEnds(uint32_t rebuilt) override;
  void CheckEnds(const PdfStateCounts& counts) override;
  void SourceReadFaults(const ReadFaults& faults) override { readFaults_ = faults; }
  void RunEnds(uint32_t rescuedCount) override;
  void Pump() override;

  // What the run writes and where its survey comes to are told to listener
  // as well (the journal of the run).
  void AlsoTell(RunObserver& listener) { listener_ = &listener; }

  const std::vector<WrittenPdf>& written() const { return written_; }
  // The first sector the survey did not classify, when the run was stopped during it.
  std::optional<SectorNumber> surveyStoppedAt() const { return surveyStoppedAt_; }
  const std::vector<UnwrittenPdf>& failedWrites() const { return failedWrites_; }
  double surveySeconds() const { return surveySeconds_; }
  double carveSeconds() const { return carveSeconds_; }
  double checkSeconds() const { return checkSeconds_; }
  const PdfStateCounts& stateCounts() const { return stateCounts_; }
  const ReadFaults& readFaults() const { return readFaults_; }
  bool interrupted() const { return interrupted_; }
  // The layout the file starts pointed to, when the file system was unknown.
  const std::optional<InferredClusters>& inferredLayout() const { return inferredLayout_; }
  bool inferredLayoutApplied() const { return inferredLayoutApplied_; }

 private:
  using Clock = std::chrono::steady_clock;
  double Since(Clock::time_point start) const;
  // Leaves line as the phase's last word on stderr.
  void EndPhase(const std::string& line);
  void ShowCarving(const std::string& where);
  void EndCarving();
  // The PDF check and the rebuild after it: their progress line and the
  // line each leaves.
  void ShowCheckLine(const std::string& what, double fraction);

  RunFlags& flags_;
  ProgressLine progress_;
  uint32_t bytesPerSector_;
  SectorNumber scanStart_;
  std::string phase_;
  uint32_t found_ = 0;
  uint32_t rescued_ = 0;
  SectorNumber surveyed_ = 0;  // sectors the survey has passed
  int carvePercent_ = 0;
  Clock::time_point surveyStart_{};
  Clock::time_point carveStart_{};
  double surveySeconds_ = 0;
  double carveSeconds_ = 0;
  Clock::time_point checkStart_{};
  bool checkRan_ = false;
  Clock::time_point rebuildStart_{};
  bool rebuildRan_ = false;
  TimeLeft rebuildLeft_;
  double checkSeconds_ = 0;
  PdfStateCounts stateCounts_;
  bool interrupted_ = false;
  std::optional<InferredClusters> inferredLayout_;
  bool inferredLayoutApplied_ = false;
  std::vector<WrittenPdf> written_;
  std::vector<UnwrittenPdf> failedWrites_;
  ReadFaults readFaults_;
  std::optional<SectorNumber> surveyStoppedAt_;
  RunObserver* listener_ = nullptr;
};

}  // namespace quenrift
