/*
 * Decides whether a stopped run can be taken up again, and gathers what it left behind.
 * ReadResumePoint parses the journal, compares it with the present run, then loads the survey
 * segments and looks for PDFs that are still intact. Segments and PDFs count only if their bytes
 * match the journal's digests. A bad segment refuses the whole resume, whereas a changed or
 * missing PDF is merely left out of the kept files.
 */
#include "cli/resume_point.h"


#include "cli/bounded_file.h"
#include "cli/survey_segment.h"
#include "source/read_faults.h"
#include "support/sha256.h"

namespace quenrift {
namespace {

// A survey segment file's largest size: 2^21 hits, lines of at most 33 bytes,
// and as many lines for unreadable stretches.
constexpr int64_t kLargestSegment = int64_t{256} << 20;

// Every segment's hits in order, the last one's unreadable stretches; nothing
// with why when a file is missing or does not match the journal.
std::optional<SurveyCheckpoint> ReadSegments(const std::string& folder, const RunJournal& journal,
                                             const SectorRun& range, std::string& why) {
  // No segments is not a failure: why stays untouched, and the caller tells the two cases apart by
  // the same test.
  if (journal.segments.empty()) return std::nullopt;
  // The survey must start exactly where the range does. next is one past the last sector surveyed,
  // so for a range of 0 to 999 it may be at most 1000.
  if (journal.segments.front().first != range.first || journal.segments.back().next > range.last + 1) {
    why = "the survey it tells of lies outside the range to scan";
    return std::nullopt;
  }
  SurveyCheckpoint checkpoint;
  for (size_t index = 0; index < journal.segments.size(); ++index) {
    const JournalSegment& expected = journal.segments[index];
    const std::string name = SurveySegmentName(index);
    const std::optional<std::string> text =
        expected.bytes <= kLargestSegment ? ReadFileUpTo(PathInFolder(folder, name), expected.bytes) : std::nullopt;
    if (!text || Sha256HexOfText(*text) != expected.sha256) {
      why = name + " is missing or does not hold what the journal says";
      return std::nullopt;
    }
    std::optional<SurveySegment> segment = ParseSurveySegment(*text, expected, why);
    if (!segment) return std::nullopt;
    checkpoint.hits.insert(checkpoint.hits.end(), segment->hits.begin(), segment->hits.end());
    // Replaced, not appended: after three segments only the third one's stretches remain, while
    // the hits of all three are joined.
    checkpoint.unreadable = std::move(segment->unreadable);
  }
  if (!ReadFaults::OfStretches(checkpoint.unreadable)) {
    why = "its unreadable stretches overlap or are out of order";
    return std::nullopt;
  }
  checkpoint.next = journal.segments.back().next;
  return checkpoint;
}

// The journaled PDFs whose files are still what the journal says.
std::map<std::string, std::string> FilesKept(const std::string& folder, const RunJournal& journal) {
  std::map<std::string, std::string> kept;
  for (const auto& [name, pdf] : journal.pdfs) {
    const std::optional<std::string> bytes = ReadFileUpTo(PathInFolder(folder, name), pdf.bytes);
    // The size is compared first, which spares hashing a file that is too short. Whether the
    // journal calls the PDF final or pending plays no part.
    if (bytes && static_cast<int64_t>(bytes->size()) == pdf.bytes && Sha256HexOfText(*bytes) == pdf.sha256) {
      kept.emplace(name, pdf.sha256);
    }
  }
  return kept;
}

}  // namespace

// "out" and "a.pdf" give "out/a.pdf"; "/" and "a.pdf" give "/a.pdf".
std::string PathInFolder(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::optional<ResumePoint> ReadResumePoint(const std::string& folder, const RunJournal& thisRun, const SectorRun& range,
                                           std::string& why) {
  const std::string path = PathInFolder(folder, kJournalName);
  const std::optional<FileIdentity> file = IdentityOfName(path);
  if (!file) {
    why = "nothing to resume: the target folder holds no journal of a stopped run";
    return std::nullopt;
  }
  // Anything but a regular file is refused before it is opened for reading; a pipe, for one, could
  // block.
  const std::optional<std::string> text = file->isRegularFile ? ReadFileUpTo(path, kLargestJournal) : std::nullopt;
  if (!text) {
    why = "the journal cannot be read, or is larger than any journal";
    return std::nullopt;
  }
  std::string fault;
  std::optional<RunJournal> journal = ParseJournal(*text, fault);
  if (!journal) {
    why = "the journal is malformed: " + fault;
    return std::nullopt;
  }
  // Only the size and the edges digest identify the source. The path just serves the message, so a
  // medium that now has another device name can still be resumed.
  if (journal->sourceBytes != thisRun.sourceBytes || journal->sourceEdges != thisRun.sourceEdges) {
    why = "the journal is of another source (" + journal->sourcePath + ", " + std::to_string(journal->sourceBytes) +
          " bytes)";
    return std::nullopt;
  }
  if (journal->optionsKey != thisRun.optionsKey) {
    why = "the journal is of a run with other options; give the same ones to resume it";
    return std::nullopt;
  }
  // Braced initializers run from left to right, so ReadSegments has set why before the test below
  // reads it.
  ResumePoint point{*journal, *file, ReadSegments(folder, *journal, range, why), FilesKept(folder, *journal)};
  if (!point.survey && !journal->segments.empty()) {
    why = "the journal's survey cannot be read: " + why;
    return std::nullopt;
  }
  return point;
}

}  // namespace quenrift
