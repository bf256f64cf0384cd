#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_journal.h"
#include "engine/run_observer.h"
#include "platform/file_identity.h"

namespace quenrift {

// Where a test has the program end itself, as a kill or a power cut would:
// after the count-th survey segment, written PDF or journal write (between
// writing the new journal and renaming it over the last one); or stop, as
// Ctrl-C does, after the count-th survey segment. Test-only.
struct SuddenEndPoint {
  enum class After { Segment, WrittenPdf, JournalWrite, SegmentThenStop } after = After::Segment;
  int64_t count = 0;
};

// "segment:3", "pdf:2", "journal:4", "stop-after-segment:5"; nothing for another text.
std::optional<SuddenEndPoint> SuddenEndPointOf(const std::string& text);

// Keeps the journal of a run in its target folder: rewritten whole at each
// survey segment, after written PDFs and when every PDF is checked, each time
// into a new file that reaches the disk before it is renamed over the last
// journal, so a kill or a power cut at any moment leaves the last journal or
// the new one, whole. A journal that cannot be written is told once; the run
// goes on.
class JournalKeeper final : public RunObserver {
 public:
  // journal: a fresh one, or the one of the stopped run taken up (then
  // journalFile is its file, and hitsKept the hits its segments hold).
  // surveyFirst: the first sector of the range the survey reads.
  JournalKeeper(std::string folder, RunJournal journal, std::optional<FileIdentity> journalFile, size_t hitsKept,
                SectorNumber surveyFirst, std::optional<SuddenEndPoint> suddenEnd);

  // Writes the journal as it stands; false when it could not be.
  bool Start();
  void SurveyReached(SurveyPoint point, SectorNumber next, const HitList& hits, const ReadFaults& faults) override;
  void PdfWritten(const std::string& path, SectorNumber firstSector, int64_t bytes,
                  const std::vector<SectorRun>& runs) override;
  void PdfChecked(const CheckedPdf& pdf) override;
  void CheckEnds(const PdfStateCounts& counts) override;
  void RunEnds(uint32_t rescuedCount) override;
  // The run ended and its report is written: nothing is left to resume, so
  // the journal and its segments go.
  void Finish();

 private:
  bool Write();
  bool WriteSegment(const std::string& text, JournalSegment& segment);
  void EndHereWhen(SuddenEndPoint::After after, int64_t& count);

  std::string folder_;
  RunJournal journal_;
  std::optional<FileIdentity> journalFile_;
  size_t hitsJournaled_;
  SectorNumber surveyFirst_;
  std::optional<SuddenEndPoint> suddenEnd_;
  int64_t segmentsWritten_ = 0;
  int64_t pdfsWritten_ = 0;
  int64_t journalWrites_ = 0;
  int64_t pdfsSinceWrite_ = 0;
  bool failed_ = false;
};

}  // namespace quenrift
