#include "cli/rescue_command.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <optional>

#include "carvers/dispatch_table.h"
#include "cli/console_observer.h"
#include "cli/console_prompter.h"
#include "cli/open_source.h"
#include "cli/rescue_report.h"
#include "engine/rescue_run.h"
#include "platform/interrupt.h"
#include "rebuild/pdf_rebuild_stage.h"
#include "rebuild/pdf_state_line.h"
#include "source/scan_parameters.h"
#include "textmodule/text_catalogue.h"

namespace quenrift {
namespace {

constexpr uint32_t kFileKindPdf = 0x100000;
constexpr int kTextRescuedFile = 27;

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Picks an entry of a list the way a user would, then runs its click
// handler. Returns false when the list has no such entry or is locked.
template <typename Click>
bool Pick(ChoiceList& list, const std::string& entry, Click click) {
  const auto found = std::find(list.entries.begin(), list.entries.end(), entry);
  if (found == list.entries.end() || !list.enabled) return false;
  list.itemIndex = static_cast<int>(found - list.entries.begin());
  click();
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
    parameters.ComboBox3Click();
  }
  const std::string locked = " can only be chosen with --reason formatted or repartitioned";
  if (options.fs && !Pick(parameters.fileSystemList, Upper(*options.fs), [&] { parameters.ComboBox2Click(); })) {
    return parameters.fileSystemList.enabled ? "--fs must be FAT, FAT32, NTFS or OTHER, not " + *options.fs
                                             : "--fs" + locked;
  }
  if (options.cluster &&
      !Pick(parameters.clusterSizeList, Upper(*options.cluster), [&] { parameters.ComboBox1Click(true); })) {
    return parameters.clusterSizeList.enabled
               ? "--cluster must be 512, 1K, 2K, 4K, 8K, 16K or 32K, not " + *options.cluster
               : "--cluster" + locked;
  }
  if (options.first) parameters.scanFirstText = *options.first;
  if (options.last) parameters.scanLastText = *options.last;
  return "";
}

bool WriteReport(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

bool WriteRunReport(const std::string& path, const std::string& text) {
  if (WriteReport(path, text)) return true;
  PrintError("could not write the report", path);
  return false;
}

}  // namespace

int RunRescueCommand(const RescueOptions& options) {
  SourceVolume source;
  OpenOutcome outcome;
  if (!OpenSourceOrReport(source, options.source, outcome)) return 1;

  ConsolePrompter prompter;
  ScanParameters parameters(source, prompter);
  parameters.ShowOpenedSource(outcome.recognised);
  const std::string usage = ApplyScanOptions(options, parameters);
  if (!usage.empty()) {
    PrintError(usage);
    return 2;
  }

  const SurveySettings settings{kFileKindPdf, options.outDir, parameters.scanFirstText, parameters.scanLastText,
                                parameters.clusterSizeList.itemIndex};
  RunFlags flags;
  HitList hits;
  const SectorNumber scanStart = std::max<SectorNumber>(0, std::atoll(parameters.scanFirstText.c_str()));
  ConsoleObserver observer(flags, ProgressStyleForStandardError(options.quiet), source.activeGeometry.bytesPerSector,
                           scanStart);
  InstallInterruptHandler();
  RebuildLimits limits;
  if (options.rebuildEffort) limits.steps *= *RebuildEffortOf(*options.rebuildEffort);
  std::optional<PdfRebuildStage> check;
  if (!options.noCheck) check.emplace(!options.noRebuild, limits);
  std::optional<uint32_t> rescued;
  try {
    rescued = RunRescue(source, settings, hits, flags, observer, prompter,
                        CarverDispatch{FirstWalkCarvers(), SecondWalkCarver()}, check ? &*check : nullptr);
  } catch (const std::exception& fault) {
    // The run ended early; what it wrote is on the target, and the report says what.
    PrintError(std::string("the run ended with a fault: ") + fault.what());
    if (options.report) WriteRunReport(*options.report, RescueReportJson(static_cast<uint32_t>(observer.written().size()), hits, observer));
    return 1;
  }
  if (!rescued) return 1;

  std::cout << Text(kTextRescuedFile) << *rescued << std::endl;
  if (check) std::cout << PdfStateLine(observer.stateCounts()) << std::endl;
  if (observer.interrupted()) std::cout << Text(kTextStoppedBeforeTheEnd) << std::endl;
  if (options.report && !WriteRunReport(*options.report, RescueReportJson(*rescued, hits, observer))) return 1;
  if (observer.interrupted()) return 130;
  return observer.failedWrites().empty() ? 0 : 1;
}

}  // namespace quenrift
