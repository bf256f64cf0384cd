#include "cli/partitioned_rescue.h"

#include <algorithm>

#include "cli/console_prompter.h"
#include "cli/disk_parts.h"

namespace quenrift {
namespace {

// "partition 2", or "unallocated sectors 0 to 2047".
std::string PartName(const DiskPart& part) {
  if (part.partition) return "partition " + std::to_string(*part.partition);
  return "unallocated sectors " + std::to_string(part.sectors.first) + " to " + std::to_string(part.sectors.last);
}

// What --partition asks for that the table does not list, naming what it lists; empty when all is there.
std::string UnlistedPartitions(const PartitionTable& table, const std::vector<int>& asked, const std::string& source) {
  std::string listed;
  for (const Partition& partition : table.partitions) {
    listed += (listed.empty() ? "" : ", ") + std::to_string(partition.number);
  }
  for (const int number : asked) {
    const bool found = std::any_of(table.partitions.begin(), table.partitions.end(),
                                   [&](const Partition& partition) { return partition.number == number; });
    if (!found) return "--partition " + std::to_string(number) + ": " + source + " has partitions " + listed;
  }
  return "";
}

// The options of the whole run with the part's sectors as its range, as
// --first and --last give one.
RescueOptions OptionsOfPart(const RescueOptions& options, const DiskPart& part) {
  RescueOptions partOptions = options;
  partOptions.first = std::to_string(part.sectors.first);
  partOptions.last = std::to_string(part.sectors.last);
  return partOptions;
}

// An option that one of the parts cannot take (a cluster size where its boot
// sector locks one in) is said before the first part is rescued. Empty when
// every part can.
std::string UsageErrorOfParts(const RescueOptions& options, SourceVolume& source, const std::vector<DiskPart>& parts,
                              ConsolePrompter& prompter) {
  for (const DiskPart& part : parts) {
    ScanParameters parameters(source, prompter);
    const std::string usage = ChooseRangeScan(OptionsOfPart(options, part), source, false, parameters).usage;
    if (!usage.empty()) return usage + " (" + PartName(part) + ")";
  }
  return "";
}

}  // namespace

std::optional<int> RescueDiskPartsWhenPartitioned(const RescueOptions& options, SourceVolume& source,
                                                  bool openedRecognised) {
  if (options.first || options.last) return std::nullopt;
  // A volume whose own boot sector begins the source is no disk, as probe tells it.
  const std::optional<PartitionTable> table =
      openedRecognised ? std::nullopt : ReadPartitionTable(*source.medium(), source.activeGeometry.bytesPerSector);
  if (!table || table->partitions.empty()) {
    if (options.partitions.empty()) return std::nullopt;
    PrintError("--partition needs a source with a partition table", options.source + " holds none");
    return 2;
  }
  if (const std::string unlisted = UnlistedPartitions(*table, options.partitions, options.source);
      !unlisted.empty()) {
    PrintError(unlisted);
    return 2;
  }
  if (options.resume) {
    PrintError("--resume goes on with a run of one range", "a disk's parts are rescued afresh; give --first and --last");
    return 2;
  }
  const std::vector<DiskPart> parts = DiskPartsToRescue(*table, options.partitions);
  ConsolePrompter prompter;
  if (const std::string usage = UsageErrorOfParts(options, source, parts, prompter); !usage.empty()) {
    PrintError(usage);
    return 2;
  }
  if (!TargetsAllowStart(options, source)) return 1;

  source.ForgetFileSystemFrom();
  RunRecord run = BeginRunRecord(options, source, false);
  RunFlags flags;
  std::vector<RangeRescue> ranges;
  bool allStarted = true;
  for (const DiskPart& part : parts) {
    const RescueOptions partOptions = OptionsOfPart(options, part);
    ScanParameters parameters(source, prompter);
    const ChosenScan chosen = ChooseRangeScan(partOptions, source, false, parameters);
    if (!options.quiet) PrintError(PartName(part));
    RangeRescue range = RescueRange(partOptions, source, parameters, chosen.recognised, flags, prompter, {});
    range.part = part;
    allStarted = range.end != RangeEnd::NotStarted;
    if (!allStarted) break;
    ranges.push_back(std::move(range));
    // Ctrl-C or a fault ends the whole run, not only the part at work.
    if (ranges.back().end == RangeEnd::Faulted || ranges.back().observer->interrupted()) break;
  }
  if (ranges.empty()) return 1;
  const int status = EndRescue(options, run, ranges);
  return allStarted ? status : std::max(status, 1);
}

}  // namespace quenrift
