/*
 * Sets up the keeper that journals a run, either with a new journal or with the one a stopped run
 * left in the output folder. Both ways begin from the same description of the source and the
 * output options, which a resume is checked against. A resume also changes the plan, so this has
 * to run before the scan that follows the plan.
 */
#include "cli/journal_start.h"

#include <filesystem>
#include <string>
#include <utility>

#include "carvers/rescued_pdf_names.h"
#include "cli/console_prompter.h"
#include "cli/resume_point.h"
#include "cli/run_identity.h"
#include "cli/survey_segment.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"

namespace quenrift {

namespace {

// A run killed while it wrote a file to be renamed over one of its own (the
// journal, a survey part, a rebuilt PDF) leaves that new file behind: ".NAME.N.new".
void RemoveLeftNewFiles(const std::string& folder) {
  // With an error code given, a folder that cannot be opened yields no entries instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(PathOfUtf8(folder), error)) {
    const std::string name = Utf8OfPath(entry.path().filename());
    if (name.size() < 6 || !name.starts_with('.') || !name.ends_with(".new")) continue;
    // Drops the leading dot and ".new": ".a.pdf.3.new" gives "a.pdf.3", and the cut at the last
    // dot then leaves "a.pdf".
    const std::string inner = name.substr(1, name.size() - 5);  // "NAME.N"
    const std::string replaced = inner.substr(0, inner.rfind('.'));
    // A hidden ".new" file whose inner name is none of these kinds stays.
    if (replaced == kJournalName || IsSurveySegmentName(replaced) || IsRescuedPdfName(replaced)) {
      RemoveName(Utf8OfPath(entry.path()));
    }
  }
}

}  // namespace

std::optional<JournalKeeper> StartJournal(const RescueOptions& options, SourceVolume& source, ScanPlan& plan,
                                          const std::optional<SuddenEndPoint>& suddenEnd) {
  RunJournal thisRun{options.source, source.activeGeometry.SourceBytes(), SourceEdgesDigest(source),
                     OutputOptionsKey(options)};
  if (!options.resume) {
    // --overwrite starts over: the journal of the run before goes.
    RemoveName(PathInFolder(options.outDir, kJournalName));
    RemoveLeftNewFiles(options.outDir);
    return std::optional<JournalKeeper>(std::in_place, options.outDir, thisRun, std::nullopt, 0, plan.sectors.first,
                                        suddenEnd);
  }
  std::string why;
  std::optional<ResumePoint> resume = ReadResumePoint(options.outDir, thisRun, plan.sectors, why);
  if (!resume) {
    PrintError(why, options.outDir);
    return std::nullopt;
  }
  // Done only once the resume point is accepted, so a refused resume does not reach this removal.
  RemoveLeftNewFiles(options.outDir);
  plan.resumeFrom = resume->survey;
  plan.filesKept = resume->filesKept;
  PrintError("resuming: the survey goes on from sector " +
             std::to_string(resume->journal.SurveyedTo().value_or(plan.sectors.first)) + ", " +
             std::to_string(resume->filesKept.size()) + " PDFs written before are kept");
  // The journal goes on under the path given this time.
  resume->journal.sourcePath = options.source;
  // Without an earlier survey no hits count as journaled, and the first new segment starts with
  // the first hit.
  const size_t hitsKept = resume->survey ? resume->survey->hits.size() : 0;
  return std::optional<JournalKeeper>(std::in_place, options.outDir, std::move(resume->journal), resume->journalFile,
                                      hitsKept, plan.sectors.first, suddenEnd);
}

}  // namespace quenrift
