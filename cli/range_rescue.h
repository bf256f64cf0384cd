#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_observer.h"
#include "cli/console_prompter.h"
#include "cli/disk_parts.h"
#include "cli/journal_keeper.h"
#include "cli/run_record.h"
#include "engine/hit_list.h"
#include "engine/run_flags.h"
#include "source/scan_parameters.h"
#include "source/source_volume.h"

namespace quenrift {

// How the rescue of one range ended.
enum class RangeEnd { Done, NotStarted, Faulted };

// What the rescue of one range of the source gave: the record of the
// geometry and file system it was read with, its hits, and the PDFs written
// with their states (in its observer).
struct RangeRescue {
  std::optional<DiskPart> part{};  // nothing when the run is of one range, not of a disk's parts
  RunRecord record{};
  HitList hits{};
  std::unique_ptr<ConsoleObserver> observer{};
  uint32_t rescued = 0;
  RangeEnd end = RangeEnd::Done;
  // What --resume would go on from; the journal goes once the reports are written.
  std::unique_ptr<JournalKeeper> journal{};
};

// Whether the range keeps a journal in the target folder (a run of one
// range does; a disk's parts are rescued afresh), and the test's sudden end.
struct RangeJournal {
  bool keep = false;
  std::optional<SuddenEndPoint> suddenEnd{};
};

// A PDF of the run with the range that wrote it.
struct RangeFile {
  const RangeRescue* range = nullptr;
  ReportedPdf file;
};

// The scan parameters of options' range picked as a user would, with the
// source read from the range's first sector when a file system begins there.
struct ChosenScan {
  bool recognised = false;  // a boot sector gave the geometry
  std::string usage{};      // what was wrong with the options, or empty
};
ChosenScan ChooseRangeScan(const RescueOptions& options, SourceVolume& source, bool openedRecognised,
                           ScanParameters& parameters);

// Whether the run may write where options say; false after saying why not.
bool TargetsAllowStart(const RescueOptions& options, const SourceVolume& source);

// Rescues the range of the chosen scan, as far as it goes. flags outlive
// what it returns: its observer answers Ctrl-C through them.
RangeRescue RescueRange(const RescueOptions& options, SourceVolume& source, ScanParameters& parameters,
                        bool recognised, RunFlags& flags, ConsolePrompter& prompter, const RangeJournal& journaling);

// The lines that end a run, then its reports; the exit status. run is the
// record of the whole run, ranges what each range gave, in medium order.
int EndRescue(const RescueOptions& options, RunRecord& run, std::vector<RangeRescue>& ranges);

// What the ranges of one run add up to.
uint32_t RescuedIn(const std::vector<RangeRescue>& ranges);
bool Interrupted(const std::vector<RangeRescue>& ranges);
PdfStateCounts StateCountsOf(const std::vector<RangeRescue>& ranges);
ReadFaults ReadFaultsOf(const std::vector<RangeRescue>& ranges);
std::vector<UnwrittenPdf> FailedWritesOf(const std::vector<RangeRescue>& ranges);
std::map<TypeCode, int64_t> HitsPerCode(const std::vector<RangeRescue>& ranges);
// Every PDF the ranges wrote, read back for its digest and facts, first sector first.
std::vector<RangeFile> ReportedFiles(const std::vector<RangeRescue>& ranges);

}  // namespace quenrift
