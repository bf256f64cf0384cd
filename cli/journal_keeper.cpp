/*
 * Records how far a run has come, so that a later run can take it up. Survey results go into
 * segment files, and the journal names each with its size and digest. The observer callbacks
 * change journal_ in memory, and Write puts the whole of it on disk. A segment is saved before the
 * journal that names it, and at the end removed after it. The first failed write sets failed_,
 * which stops all later writes.
 */
#include "cli/journal_keeper.h"

#include <utility>

#include "cli/console_prompter.h"
#include "cli/resume_point.h"
#include "cli/survey_segment.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "platform/posix_volume.h"
#include "platform/sudden_end.h"
#include "source/read_faults.h"
#include "support/file_streams.h"
#include "support/sha256.h"

namespace quenrift {
namespace {

// An empty result means the file could not be loaded.
std::string DigestOfFile(const std::string& path) {
  TStrMemoryStream bytes;
  return LoadFileToStream(bytes, path) ? Sha256Hex(bytes.Bytes()) : "";
}

// PdfWritten and PdfChecked both look PDFs up by this bare name: "out/a.pdf" gives "a.pdf", and a
// path without a slash is used whole.
std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TStrMemoryStream StreamOf(const std::string& text) {
  return TStrMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

std::optional<SuddenEndPoint> SuddenEndPointOf(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string what = text.substr(0, colon);
  const std::string count = text.substr(colon + 1);
  // Digits alone, nine at most, leave std::stoll nothing to throw on; "pdf:" and "pdf:-1" are both
  // turned down.
  if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  SuddenEndPoint point;
  point.count = std::stoll(count);
  if (what == "segment") {
    point.after = SuddenEndPoint::After::Segment;
  } else if (what == "pdf") {
    point.after = SuddenEndPoint::After::WrittenPdf;
  } else if (what == "journal") {
    point.after = SuddenEndPoint::After::JournalWrite;
  } else if (what == "stop-after-segment") {
    point.after = SuddenEndPoint::After::SegmentThenStop;
  } else {
    return std::nullopt;
  }
  return point;
}

JournalKeeper::JournalKeeper(std::string folder, RunJournal journal, std::optional<FileIdentity> journalFile,
                             size_t hitsKept, SectorNumber surveyFirst, std::optional<SuddenEndPoint> suddenEnd)
    : folder_(std::move(folder)),
      journal_(std::move(journal)),
      journalFile_(journalFile),
      hitsJournaled_(hitsKept),
      surveyFirst_(surveyFirst),
      suddenEnd_(suddenEnd) {}

// The caller passes the counter that belongs to its kind of event, and it goes up even when no end
// point is set. The test is for equality, so an end point fires once. A stop after a segment
// shares the segment counter: with "stop-after-segment:3" the third call asks for an interrupt and
// returns, where "segment:3" ends the process.
void JournalKeeper::EndHereWhen(SuddenEndPoint::After after, int64_t& count) {
  ++count;
  if (!suddenEnd_ || suddenEnd_->count != count) return;
  if (suddenEnd_->after == after) EndProcessSuddenly();
  if (after == SuddenEndPoint::After::Segment && suddenEnd_->after == SuddenEndPoint::After::SegmentThenStop) {
    RequestInterrupt();
  }
}

bool JournalKeeper::Start() { return Write(); }

// Once a write has failed, later calls return at the first line, so the error is printed a single
// time. The identity of the saved file is kept for the next replacement and for Finish.
bool JournalKeeper::Write() {
  if (failed_) return false;
  TStrMemoryStream text = StreamOf(JournalText(journal_));
  const std::string path = PathInFolder(folder_, kJournalName);
  const SavedFile saved = ReplaceOwnFileDurably(text, path, journalFile_, [this] {
    EndHereWhen(SuddenEndPoint::After::JournalWrite, journalWrites_);
  });
  if (!saved) {
    failed_ = true;
    PrintError("the journal could not be written; this run cannot be resumed if it is stopped",
               path + ": " + SystemErrorText(saved.error));
    return false;
  }
  journalFile_ = saved.identity;
  // The journal on disk now holds every PDF noted so far, so the count starts again.
  pdfsSinceWrite_ = 0;
  return true;
}

// The index in the name is the number of segments already journaled, so the names run from 0
// without gaps and Finish can find them by counting. The size and digest are filled in only when
// the file was saved.
bool JournalKeeper::WriteSegment(const std::string& text, JournalSegment& segment) {
  const std::string path = PathInFolder(folder_, SurveySegmentName(journal_.segments.size()));
  // A segment under this name that no journal names is what a run killed
  // before its journal was renamed left behind.
  RemoveName(path);
  TStrMemoryStream bytes = StreamOf(text);
  const SavedFile saved = ReplaceOwnFileDurably(bytes, path, std::nullopt);
  if (!saved) return false;
  segment.bytes = static_cast<int64_t>(text.size());
  segment.sha256 = Sha256HexOfText(text);
  return true;
}

void JournalKeeper::SurveyReached(SurveyPoint point, SectorNumber next, const HitList& hits, const ReadFaults& faults) {
  if (failed_) return;
  // The new segment begins where the journaled survey ended, or at surveyFirst_ when nothing is
  // journaled yet; next is the first sector not yet surveyed.
  const SectorNumber first = journal_.SurveyedTo().value_or(surveyFirst_);
  if (next > first) {
    // The hit list covers the whole survey, so the part that earlier segments hold is skipped:
    // with 5 of 8 hits journaled, the last 3 go in. This needs a list that only grows at its end.
    SurveySegment segment{HitList(hits.begin() + static_cast<std::ptrdiff_t>(hitsJournaled_), hits.end()),
                          faults.FirstRanges(faults.rangeCount())};
    JournalSegment told{first, next, static_cast<int64_t>(segment.hits.size()),
                        static_cast<int64_t>(segment.unreadable.size()), 0, ""};
    // Leaving here keeps the segment out of journal_, so no journal names a file that was not
    // saved.
    if (!WriteSegment(SurveySegmentText(segment), told)) {
      failed_ = true;
      PrintError("a survey segment could not be written; this run cannot be resumed if it is stopped", folder_);
      return;
    }
    journal_.segments.push_back(told);
    hitsJournaled_ = hits.size();
  }
  // The end of the survey is journaled even when it brings no new sectors.
  if (point == SurveyPoint::Done) journal_.surveyDone = true;
  if (Write()) EndHereWhen(SuddenEndPoint::After::Segment, segmentsWritten_);
}

void JournalKeeper::PdfWritten(const std::string& path, SectorNumber firstSector, int64_t bytes,
                               const std::vector<SectorRun>& /*runs*/) {
  if (failed_) return;
  // The entry starts as not final; PdfChecked settles that later.
  journal_.pdfs[FileName(path)] = JournaledPdf{firstSector, bytes, DigestOfFile(path), false};
  // Rewritten after a share of the PDFs so far, so a run of many PDFs does not
  // write the square of their number; a PDF not yet journaled is written again.
  if (++pdfsSinceWrite_ * 32 >= static_cast<int64_t>(journal_.pdfs.size())) Write();
  EndHereWhen(SuddenEndPoint::After::WrittenPdf, pdfsWritten_);
}

// PDFs left unchecked or absent from the journal are passed over. The changes stay in memory until
// a later write, such as the one in CheckEnds.
void JournalKeeper::PdfChecked(const CheckedPdf& pdf) {
  if (failed_ || pdf.state == PdfState::Unchecked) return;
  const auto journaled = journal_.pdfs.find(FileName(pdf.path));
  if (journaled == journal_.pdfs.end()) return;
  journaled->second.final = true;
  // Only a rebuild changes a file once written.
  if (pdf.state == PdfState::Rebuilt) {
    journaled->second.bytes = pdf.bytes;
    journaled->second.sha256 = DigestOfFile(pdf.path);
  }
}

void JournalKeeper::CheckEnds(const PdfStateCounts& /*counts*/) { Write(); }

// The PDFs written since the last journal, when no check followed them.
void JournalKeeper::RunEnds(uint32_t /*rescuedCount*/) {
  // The count is above zero when the last PDFs fell short of the share PdfWritten waits for.
  if (pdfsSinceWrite_ > 0) Write();
}

void JournalKeeper::Finish() {
  // The journal first: a kill in between leaves parts that no journal names,
  // never a journal that names parts no longer there.
  if (journalFile_) RemoveOwnFile(PathInFolder(folder_, kJournalName), *journalFile_);
  // Segments taken over from a stopped run are in this list too, so they go with the rest.
  for (size_t index = 0; index < journal_.segments.size(); ++index) {
    RemoveName(PathInFolder(folder_, SurveySegmentName(index)));
  }
}

}  // namespace quenrift
