#include <algorithm>
#include <iostream>

#include "cli/console_prompter.h"
#include "cli/dfxml_report.h"
#include "cli/range_rescue.h"
#include "cli/rescue_report.h"
#include "platform/posix_volume.h"
#include "rebuild/pdf_state_line.h"
#include "source/original_names.h"
#include "support/file_streams.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

// The report, created new; a failure is told on stderr.
bool WriteRunReport(const std::string& path, const std::string& text, ExistingName existing) {
  TStrMemoryStream report(std::vector<uint8_t>(text.begin(), text.end()));
  if (const SavedFile saved = SaveStreamToFile(report, path, existing); !saved) {
    PrintError("could not write the report", path + ": " + SystemErrorText(saved.error));
    return false;
  }
  return true;
}

// The reports asked for, of the run as far as it went. False when one could
// not be written.
bool WriteRunReports(const RescueOptions& options, RunRecord& run, std::vector<RangeRescue>& ranges) {
  if (!options.report && !options.dfxml) return true;
  for (RangeRescue& range : ranges) FinishRunRecord(range.record, options, *range.observer);
  run.ended = ranges.back().record.ended;
  // A run of one range is told by that range's own record, as the file starts left it.
  if (!ranges.front().part) run = ranges.front().record;
  const std::vector<RangeFile> files = ReportedFiles(ranges);
  // A resumed run replaces the report its stopped run wrote.
  const ExistingName existing = options.overwrite || options.resume ? ExistingName::Replace : ExistingName::Keep;
  bool written = true;
  if (options.report) written = WriteRunReport(*options.report, RescueReportJson(run, ranges, files), existing);
  if (options.dfxml) written = WriteRunReport(*options.dfxml, RescueDfxml(run, ranges, files), existing) && written;
  return written;
}

// The names the volume still gives the files written, one line each.
void PrintOriginalNames(const RangeRescue& range) {
  const std::optional<FileSystemReading>& fileSystem = range.record.fileSystem;
  if (!fileSystem || !fileSystem->map) return;
  std::vector<WrittenStart> written;
  for (const WrittenPdf& pdf : range.observer->written()) written.push_back({pdf.name, pdf.sector});
  for (const RenamedFile& file : OriginalNamesOf(fileSystem->map->deletedNames, written)) {
    std::cout << file.written << ": " << file.original << std::endl;
  }
}

// What the run found, on stdout; where the source ended early, on stderr.
void PrintRunEnd(const RescueOptions& options, const RunRecord& run, const std::vector<RangeRescue>& ranges) {
  std::cout << Text(kTextRescuedFile) << RescuedIn(ranges) << std::endl;
  if (!options.noCheck) std::cout << PdfStateLine(StateCountsOf(ranges)) << std::endl;
  for (const RangeRescue& range : ranges) PrintOriginalNames(range);
  const ReadFaults faults = ReadFaultsOf(ranges);
  if (const std::string line = UnreadableSectorsLine(faults); !line.empty()) std::cout << line << std::endl;
  if (faults.endedAt) {
    PrintError("the source ended at sector " + std::to_string(*faults.endedAt),
               "it had " + std::to_string(run.sourceSectors) + " sectors when opened");
  }
  if (Interrupted(ranges)) std::cout << Text(kTextStoppedBeforeTheEnd) << std::endl;
}

}  // namespace

int EndRescue(const RescueOptions& options, RunRecord& run, std::vector<RangeRescue>& ranges) {
  const bool faulted = std::any_of(ranges.begin(), ranges.end(),
                                   [](const RangeRescue& range) { return range.end == RangeEnd::Faulted; });
  if (!faulted) PrintRunEnd(options, run, ranges);
  for (const RangeRescue& range : ranges) {
    if (range.journal && range.observer->surveyStoppedAt()) {
      PrintError("the survey stopped at sector " + std::to_string(*range.observer->surveyStoppedAt()) +
                 "; --resume with the same options goes on from there");
    }
  }
  if (!WriteRunReports(options, run, ranges) || faulted) return 1;
  if (Interrupted(ranges)) return 130;
  // Nothing is left to resume once the reports are written.
  for (RangeRescue& range : ranges) {
    if (range.journal) range.journal->Finish();
  }
  return FailedWritesOf(ranges).empty() ? 0 : 1;
}

}  // namespace quenrift
