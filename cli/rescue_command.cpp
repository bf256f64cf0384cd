#include "cli/rescue_command.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "carvers/format_table.h"
#include "carvers/rescued_pdf_names.h"
#include "cli/cluster_layout_note.h"
#include "cli/console_observer.h"
#include "cli/console_prompter.h"
#include "cli/journal_keeper.h"
#include "cli/journal_start.h"
#include "cli/open_source.h"
#include "cli/partitioned_rescue.h"
#include "cli/range_rescue.h"
#include "cli/resume_point.h"
#include "cli/run_record.h"
#include "engine/rescue_run.h"
#include "engine/run_target.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "platform/posix_volume.h"
#include "platform/utf8_path.h"
#include "rebuild/pdf_rebuild_stage.h"
#if QUENRIFT_SALVAGE
#include "salvage/salvaged_copy.h"
#endif
#include "source/live_files.h"
#include "source/scan_parameters.h"
#include "source/scan_range.h"
#include "source/sector_number_text.h"
#include "source/source_device.h"
#include "support/file_streams.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

constexpr uint32_t kFileKindPdf = 0x100000;

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Picks an entry of a list the way a user would, then applies the list's
// rule. Returns false when the list has no such entry or is locked.
template <typename Rule>
bool Pick(ChoiceList& list, const std::string& entry, Rule rule) {
  const auto found = std::find(list.entries.begin(), list.entries.end(), entry);
  if (found == list.entries.end() || !list.enabled) return false;
  list.itemIndex = static_cast<int>(found - list.entries.begin());
  rule();
  return true;
}

// Applies --reason, --fs and --cluster in that order, as a user would pick
// them top to bottom. Returns a usage error, or an empty text.
std::string ApplyScanOptions(const RescueOptions& options, ScanParameters& parameters) {
  if (options.reason) {
    const int item = *options.reason == "deleted" ? kReasonDeleted
                     : *options.reason == "formatted" ? kReasonFormatted
                                                      : kReasonRepartitioned;
    parameters.reasonList.itemIndex = item;
    parameters.ChooseReason();
  }
  const std::string locked = " can only be chosen with --reason formatted or repartitioned";
  if (options.fs && !Pick(parameters.fileSystemList, Upper(*options.fs), [&] { parameters.ChooseFileSystem(); })) {
    return parameters.fileSystemList.enabled ? "--fs must be FAT, FAT32, NTFS or OTHER, not " + *options.fs
                                             : "--fs" + locked;
  }
  if (options.cluster &&
      !Pick(parameters.clusterSizeList, Upper(*options.cluster), [&] { parameters.ChooseClusterSize(); })) {
    return parameters.clusterSizeList.enabled
               ? "--cluster must be 512, 1K, 2K, 4K, 8K, 16K or 32K, not " + *options.cluster
               : "--cluster" + locked;
  }
  if (options.first) parameters.scanFirstText = *options.first;
  if (options.last) parameters.scanLastText = *options.last;
  return "";
}

// Why the report may not be written where asked: it would be the source, or
// lie on it. Nothing when it may.
std::optional<std::string> WhyReportIsOnSource(const std::string& path, const SourceVolume& source) {
  if (IsTheSource(path, source)) return path + " is the source " + source.sourceName();
  const std::string folder = Utf8OfPath(PathOfUtf8(path).parent_path());
  return WhyFolderIsOnSource(folder.empty() ? "." : folder, source);
}

// The report files asked for: the JSON report and the DFXML one.
std::vector<std::string> ReportPaths(const RescueOptions& options) {
  std::vector<std::string> paths;
  for (const std::optional<std::string>& path : {options.report, options.dfxml}) {
    if (path) paths.push_back(*path);
  }
  return paths;
}

// A report may be written where asked: not on the source, into a folder that
// exists. False after one line saying why not.
bool ReportPathAllowsStart(const std::string& path, const SourceVolume& source) {
  if (const std::optional<std::string> why = WhyReportIsOnSource(path, source)) {
    PrintError(Text(kTextTargetOnSource), *why);
    return false;
  }
  // Found now rather than after the whole run.
  const std::string folder = Utf8OfPath(PathOfUtf8(path).parent_path());
  if (!IsDirectory(folder.empty() ? "." : folder)) {
    PrintError("the report's folder does not exist", path);
    return false;
  }
  return true;
}

}  // namespace

// The source is never a target, and earlier results stay unless --overwrite
// says otherwise: files named like rescued PDFs in the target folder, and the
// report files. False, after one line saying what is there, when the run must
// not start.
bool TargetsAllowStart(const RescueOptions& options, const SourceVolume& source) {
  // Said first: the report's folder is the target folder unless --report names another.
  if (!IsDirectory(options.outDir)) {
    PrintError(IdentityOfName(options.outDir) ? "--out names a file, not a folder" : "the target folder does not exist",
               options.outDir);
    return false;
  }
  if (const std::optional<std::string> why = WhyTargetWouldHarmSource(options.outDir, source)) {
    PrintError(Text(kTextTargetOnSource), *why);
    return false;
  }
  if (const int error = ProbeFolderWritable(options.outDir); error != 0) {
    PrintError("no file can be created in the target folder",
               options.outDir + ": " + CreateFailureText(options.outDir, error));
    return false;
  }
  const std::vector<std::string> reports = ReportPaths(options);
  if (reports.size() == 2 && reports[0] == reports[1]) {
    PrintError("--report and --dfxml name the same file", reports[0]);
    return false;
  }
  for (const std::string& path : reports) {
    if (!ReportPathAllowsStart(path, source)) return false;
  }
  if (options.overwrite || options.resume) return true;
  if (IdentityOfName(PathInFolder(options.outDir, kJournalName))) {
    PrintError("the target folder holds the journal of a stopped run; --resume goes on with it, --overwrite starts over",
               options.outDir);
    return false;
  }
  if (const int64_t earlier = CountRescuedPdfs(options.outDir); earlier > 0) {
    PrintError("the target folder already holds " + std::to_string(earlier) +
                   (earlier == 1 ? " file" : " files") + " named like rescued PDFs; --overwrite replaces them",
               options.outDir);
    return false;
  }
  for (const std::string& path : reports) {
    if (IdentityOfName(path)) {
      PrintError("the report file exists already; --overwrite replaces it", path);
      return false;
    }
  }
  return true;
}

namespace {

// A cluster size chosen larger than the boot sector's loses files: said
// before the run, while the user can still stop it.
void WarnAboutChosenClusterSize(const RescueOptions& options, const SourceVolume& source, bool recognised) {
  if (!options.cluster || !recognised) return;
  const std::optional<std::string> warning =
      ClusterSizeWarning(source.activeGeometry.sectorsPerCluster, source.detectedGeometry.sectorsPerCluster,
                         source.activeGeometry.bytesPerSector, "its boot sector gives");
  if (warning) PrintError(*warning);
}

// What the survey learnt of the cluster layout of a medium without a file
// system, and whether the size chosen fits it.
void TellInferredClusterLayout(const RescueOptions& options, const SourceVolume& source,
                               const ConsoleObserver& observer) {
  const std::optional<InferredClusters>& inferred = observer.inferredLayout();
  if (!inferred) return;
  const uint32_t bytesPerSector = source.activeGeometry.bytesPerSector;
  if (observer.inferredLayoutApplied() && !options.quiet) {
    PrintError("no file system found; carved in the layout its file starts point to: " +
               InferredLayoutNote(*inferred, bytesPerSector));
  }
  if (!options.cluster) return;
  const std::optional<std::string> warning = ClusterSizeWarning(
      source.activeGeometry.sectorsPerCluster, inferred->sectorsPerCluster, bytesPerSector, "its file starts point to");
  if (warning) PrintError(*warning);
}

// What the file system says of its live files over the range, unless --no-fs; told on stderr.
std::optional<FileSystemReading> ReadLiveFilesUnlessTold(const RescueOptions& options, SourceVolume& source,
                                                         const ScanParameters& parameters, const SectorRun& range) {
  if (options.noFs) return std::nullopt;
  // Ctrl-C while the file system is read ends the reading, and the run then
  // stops at its first step.
  std::optional<FileSystemReading> reading =
      ReadLiveFiles(source, parameters.reasonList.itemIndex, range, [] { return InterruptRequested(); });
  if (!reading || options.quiet) return reading;
  if (const std::optional<FileSystemMap>& map = reading->map) {
    PrintError("file system " + map->kind + ": " + std::to_string(map->takenSectors) + " sectors of " +
               std::to_string(map->liveFiles) + " live files and its own records are kept out of the carve");
  } else {
    PrintError(std::string("file system not used: ") + RefusalText(*reading));
  }
  return reading;
}

// Salvaged copies need qpdf, which not every build has; one without says so.
void SalvageDamagedPdfs([[maybe_unused]] PdfRebuildStage& check, [[maybe_unused]] const RescueOptions& options) {
#if QUENRIFT_SALVAGE
  SalvageInStage(check);
#else
  if (!options.quiet) PrintError("salvaged copies of damaged PDFs are not available in this build");
#endif
}

}  // namespace

ChosenScan ChooseRangeScan(const RescueOptions& options, SourceVolume& source, bool openedRecognised,
                           ScanParameters& parameters) {
  source.ForgetFileSystemFrom();
  ChosenScan chosen{.recognised = openedRecognised};
  // A range that begins where a partition does is read as that partition's image would be.
  if (const std::optional<SectorNumber> first = options.first ? ParseSectorNumber(*options.first) : std::nullopt) {
    if (source.ProbeFileSystemFrom(*first)) chosen.recognised = true;
  }
  parameters.ShowOpenedSource(chosen.recognised);
  chosen.usage = ApplyScanOptions(options, parameters);
  return chosen;
}

RangeRescue RescueRange(const RescueOptions& options, SourceVolume& source, ScanParameters& parameters,
                        bool recognised, RunFlags& flags, ConsolePrompter& prompter, const RangeJournal& journaling) {
  // A resumed run replaces what the stopped one wrote and cannot keep.
  const ExistingName existing = options.overwrite || options.resume ? ExistingName::Replace : ExistingName::Keep;
  const ScanRangeReading range =
      ReadScanRange(parameters.scanFirstText, parameters.scanLastText, source.activeGeometry.lastSector);
  const bool rangeScannable = range.fault == ScanRangeFault::None;
  InstallInterruptHandler();
  const std::optional<FileSystemReading> fileSystem =
      rangeScannable ? ReadLiveFilesUnlessTold(options, source, parameters, range.sectors) : std::nullopt;
  RangeRescue result{.record = BeginRunRecord(options, source, recognised)};
  result.record.fileSystem = fileSystem;
  ScanPlan plan{kFileKindPdf,
                options.outDir,
                range.sectors,
                parameters.SectorsPerClusterShown(),
                source.activeGeometry.alignOffset,
                existing,
                !options.cluster.has_value()};
  if (fileSystem && fileSystem->map) plan.takenSectors = fileSystem->map->taken;
  WarnAboutChosenClusterSize(options, source, recognised);
  result.observer = std::make_unique<ConsoleObserver>(flags, ProgressStyleForStandardError(options.quiet),
                                                      source.activeGeometry.bytesPerSector, plan.sectors.first);
  ConsoleObserver& observer = *result.observer;
  RebuildLimits limits;
  if (options.rebuildEffort) limits.steps *= *RebuildEffortOf(*options.rebuildEffort);
  std::optional<PdfRebuildStage> check;
  if (!options.noCheck) check.emplace(!options.noRebuild, limits);
  if (check) check->UsePasswords(options.passwords);
  if (check && !options.noSalvage) SalvageDamagedPdfs(*check, options);
  if (check && fileSystem && fileSystem->map) check->UseDeletedEntries(fileSystem->map->deletedNames);
  result.end = RangeEnd::NotStarted;
  if (!rangeScannable) {
    RefuseScanRange(source, kFileKindPdf, options.outDir,
                    parameters.scanFirstText + " to " + parameters.scanLastText + ", last sector " +
                        std::to_string(source.activeGeometry.lastSector),
                    prompter);
    return result;
  }
  if (journaling.keep) {
    std::optional<JournalKeeper> journal = StartJournal(options, source, plan, journaling.suddenEnd);
    if (!journal) return result;
    result.journal = std::make_unique<JournalKeeper>(std::move(*journal));
    result.journal->Start();
    observer.AlsoTell(*result.journal);
  }
  std::optional<uint32_t> rescued;
  try {
    rescued = RunRescue(source, plan, result.hits, flags, observer, prompter,
                        KnownFormats(), check ? &*check : nullptr);
  } catch (const std::exception& fault) {
    // The run ended early; what it wrote is on the target, and the report says what.
    PrintError(std::string("the run ended with a fault: ") + fault.what());
    result.rescued = static_cast<uint32_t>(observer.written().size());
    result.end = RangeEnd::Faulted;
    return result;
  }
  if (!rescued) {
    // The run never began: there is nothing to resume.
    if (result.journal) result.journal->Finish();
    return result;
  }
  TellInferredClusterLayout(options, source, observer);
  result.rescued = *rescued;
  result.end = RangeEnd::Done;
  return result;
}

int RunRescueCommand(const RescueOptions& options) {
  SourceVolume source;
  OpenOutcome outcome;
  if (!OpenSourceOrReport(source, options.source, outcome)) return 1;
  if (const std::optional<int> status = RescueDiskPartsWhenPartitioned(options, source, outcome.recognised)) {
    return *status;
  }

  ConsolePrompter prompter;
  ScanParameters parameters(source, prompter);
  const ChosenScan chosen = ChooseRangeScan(options, source, outcome.recognised, parameters);
  const std::optional<SuddenEndPoint> suddenEnd =
      options.suddenEnd ? SuddenEndPointOf(*options.suddenEnd) : std::nullopt;
  if (!chosen.usage.empty() || (options.suddenEnd && !suddenEnd)) {
    PrintError(chosen.usage.empty() ? "--test-sudden-end must be segment:N, pdf:N, journal:N or stop-after-segment:N"
                                    : chosen.usage);
    return 2;
  }

  if (!TargetsAllowStart(options, source)) return 1;

  RunFlags flags;
  std::vector<RangeRescue> ranges;
  ranges.push_back(RescueRange(options, source, parameters, chosen.recognised, flags, prompter, {true, suddenEnd}));
  if (ranges.front().end == RangeEnd::NotStarted) return 1;
  RunRecord run = ranges.front().record;
  return EndRescue(options, run, ranges);
}

}  // namespace quenrift
