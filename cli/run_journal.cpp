/*
 * Writes the journal of a run as lines of text and reads it back. JournalText and ParseJournal
 * must agree on keywords, field order and line order, so a change to one needs the same change in
 * the other. The reader is strict: ParseBody takes each line by its keyword and word count, checks
 * it against what came before, and gives up the whole journal at the first line that does not fit.
 * A bare "end" line closes the text and shows that it is complete.
 */
#include "cli/run_journal.h"

#include <algorithm>

#include "carvers/rescued_pdf_names.h"
#include "cli/journal_lines.h"

namespace quenrift {
namespace {

// The parser wants this line exactly, so changing it makes journals already on disk unreadable.
constexpr char kFirstLine[] = "quenrift-journal 1";

std::string Number(int64_t value) { return std::to_string(value); }

// Each number of words read, or nothing when one is not a number.
std::optional<std::vector<int64_t>> Numbers(const std::vector<std::string_view>& words, size_t from, size_t count) {
  std::vector<int64_t> numbers;
  // The indexes are not checked here: callers must have made sure of the word count, as ParseBody
  // does. From 1 with count 5 reads words 1 to 5.
  for (size_t i = from; i < from + count; ++i) {
    const std::optional<int64_t> number = PlainNumber(words[i]);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

// A segment line's fields after its keyword; nothing when one is out of bounds.
std::optional<JournalSegment> SegmentOf(const std::vector<std::string_view>& words) {
  const std::optional<std::vector<int64_t>> n = Numbers(words, 1, 5);
  if (!n || !IsDigestText(words[6])) return std::nullopt;
  // The values are placed by position, so their order has to follow both the members of
  // JournalSegment and the line JournalText writes. With first 100 and next 150, up to 50 hits
  // pass and 51 do not.
  const JournalSegment segment{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], std::string(words[6])};
  // Never more hits than sectors: a hit is one sector's.
  if (segment.next < segment.first || segment.hits > segment.next - segment.first) return std::nullopt;
  return segment;
}

// Expects the six words of a "pdf" line: keyword, final or pending, sector, bytes, digest, name.
std::optional<std::pair<std::string, JournaledPdf>> PdfOf(const std::vector<std::string_view>& words) {
  if (words[1] != "final" && words[1] != "pending") return std::nullopt;
  const std::optional<std::vector<int64_t>> n = Numbers(words, 2, 2);
  const std::string name(words[5]);
  // The name is later joined to the target folder's path, so one with a slash is refused: it could
  // point outside that folder.
  if (!n || !IsDigestText(words[4]) || !IsRescuedPdfName(name) || name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return std::pair{name, JournaledPdf{(*n)[0], (*n)[1], std::string(words[4]), words[1] == "final"}};
}

// The lines after the first, into journal; false at the first that does not fit.
bool ParseBody(JournalLines& lines, RunJournal& journal, std::string& why) {
  // Source and options must each occur once, in either order. A second one matches no branch and
  // ends the parse as a bad line.
  bool sourceSeen = false;
  bool optionsSeen = false;
  while (const std::optional<std::vector<std::string_view>> words = lines.Next(7)) {
    const std::string_view keyword = (*words)[0];
    if (keyword == "end" && words->size() == 1) {
      why = !sourceSeen || !optionsSeen ? "it names no source or no options"
            : !lines.Done()             ? "text follows its end"
                                        : "";
      return why.empty();
    }
    if (keyword == "source" && words->size() >= 4 && !sourceSeen) {
      const std::optional<int64_t> bytes = PlainNumber((*words)[1]);
      if (!bytes || !IsDigestText((*words)[2])) break;
      journal.sourceBytes = *bytes;
      journal.sourceEdges = (*words)[2];
      // The path may hold spaces: it is the rest of the line.
      const std::string_view line = (*words)[3];
      // The words are views into one text, so the span from the start of the fourth to the end of
      // the last brings back the spaces between: "/mnt/my" and "disk.img" become "/mnt/my
      // disk.img".
      journal.sourcePath = std::string(line.data(), (*words).back().data() + (*words).back().size() - line.data());
      sourceSeen = true;
    } else if (keyword == "options" && words->size() == 2 && IsDigestText((*words)[1]) && !optionsSeen) {
      journal.optionsKey = (*words)[1];
      optionsSeen = true;
    } else if (keyword == "segment" && words->size() == 7 && !journal.surveyDone) {
      const std::optional<JournalSegment> segment = SegmentOf(*words);
      // Segments must join without gap or overlap: after one whose next is 1000, the following one
      // has to begin at 1000.
      if (!segment || (!journal.segments.empty() && segment->first != journal.segments.back().next)) break;
      journal.segments.push_back(*segment);
    } else if (keyword == "survey" && words->size() == 2 && (*words)[1] == "done" && !journal.surveyDone) {
      journal.surveyDone = true;
    } else if (keyword == "pdf" && words->size() == 6) {
      const std::optional<std::pair<std::string, JournaledPdf>> pdf = PdfOf(*words);
      // insert reports false for a name already there, so a PDF listed twice makes the journal
      // invalid.
      if (!pdf || !journal.pdfs.insert(*pdf).second) break;
    } else {
      break;
    }
  }
  // Reached by a break, and also when the lines run out before "end", as in a journal that was cut
  // short.
  why = "a line of it is not one a journal holds, or it ends early";
  return false;
}

}  // namespace

std::string JournalText(const RunJournal& journal) {
  std::string text = std::string(kFirstLine) + "\n";
  std::string path = journal.sourcePath;
  // A line break in the path would split the source line and make the journal unreadable.
  std::replace(path.begin(), path.end(), '\n', '?');
  text += "source " + Number(journal.sourceBytes) + " " + journal.sourceEdges + " " + path + "\n";
  text += "options " + journal.optionsKey + "\n";
  for (const JournalSegment& s : journal.segments) {
    text += "segment " + Number(s.first) + " " + Number(s.next) + " " + Number(s.hits) + " " + Number(s.unreadable) +
            " " + Number(s.bytes) + " " + s.sha256 + "\n";
  }
  // Has to come after the segments, because the parser accepts none once it has seen this line.
  if (journal.surveyDone) text += "survey done\n";
  for (const auto& [name, pdf] : journal.pdfs) {
    text += std::string("pdf ") + (pdf.final ? "final " : "pending ") + Number(pdf.sector) + " " + Number(pdf.bytes) +
            " " + pdf.sha256 + " " + name + "\n";
  }
  return text + "end\n";
}

std::optional<RunJournal> ParseJournal(std::string_view text, std::string& why) {
  if (static_cast<int64_t>(text.size()) > kLargestJournal) {
    why = "it is larger than any journal";
    return std::nullopt;
  }
  const std::string firstLine = std::string(kFirstLine) + "\n";
  if (!text.starts_with(firstLine)) {
    why = "it does not begin as a journal of this program does";
    return std::nullopt;
  }
  JournalLines lines(text.substr(firstLine.size()));
  RunJournal journal;
  // On failure the half-filled journal is dropped, and why already holds the reason ParseBody
  // gave.
  if (!ParseBody(lines, journal, why)) return std::nullopt;
  return journal;
}

}  // namespace quenrift
