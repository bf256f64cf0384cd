/*
 * Prints the geometry of a source and the cluster layout a rescue would carve in, as text or as
 * JSON on stdout. The layout comes from the boot sector when one was recognised; otherwise the
 * whole source is surveyed first, with progress on stderr, and the layout is drawn from the hits.
 * LayoutOf settles the size, the alignment and where they came from in one ClusterLayout, which
 * both kinds of output then read. A stopped survey gives no layout and ends the command before
 * anything is printed to stdout.
 */
#include "cli/probe_command.h"

#include <iostream>
#include <optional>

#include "carvers/format_table.h"
#include "cli/cluster_layout_note.h"
#include "cli/console_prompter.h"
#include "cli/json_writer.h"
#include "cli/open_source.h"
#include "cli/partition_listing.h"
#include "cli/progress_line.h"
#include "engine/cluster_inference.h"
#include "engine/survey.h"
#include "platform/interrupt.h"

namespace quenrift {

namespace {

// The survey of a probe: how far it got on stderr (a large image takes long
// to read), and Ctrl-C to stop it.
class ProbeObserver final : public RunObserver {
 public:
  // Both are kept by reference, so the flags and the progress line must outlive the observer.
  ProbeObserver(RunFlags& flags, ProgressLine& progress) : flags_(flags), progress_(progress) {}

  void SurveyProgress(SectorNumber current, const std::string& percent, uint32_t) override {
    // Kept on each call, even when Show drops the line because the last one is too recent, so the
    // message after a stop names the latest sector reported.
    reached_ = current;
    progress_.Show("probe   " + percent + "  sector " + std::to_string(current) + "  reading file starts", false);
  }

  // Hands Ctrl-C on through the flags that the survey was also given. The observer's own
  // interrupted_ lets the caller tell a stopped survey from a finished one afterwards.
  void Pump() override {
    if (!InterruptRequested()) return;
    interrupted_ = true;
    flags_.cancelRequested = true;
  }

  bool interrupted() const { return interrupted_; }
  SectorNumber reached() const { return reached_; }

 private:
  RunFlags& flags_;
  ProgressLine& progress_;
  bool interrupted_ = false;
  SectorNumber reached_ = 0;
};

enum class LayoutFrom { BootSector, FileStarts, Default };

const char* LayoutFromName(LayoutFrom from) {
  switch (from) {
    case LayoutFrom::BootSector: return "boot sector";
    case LayoutFrom::FileStarts: return "file starts";
    case LayoutFrom::Default: break;
  }
  return "default";
}

// The cluster layout a rescue would carve in, and where it comes from.
struct ClusterLayout {
  uint32_t sectorsPerCluster = 1;
  int32_t alignOffset = -1;  // -1: voted during a rescue
  LayoutFrom from = LayoutFrom::Default;
  // Set whenever from is FileStarts, empty for BootSector. With Default it may hold a layout that
  // was found but not applied.
  std::optional<InferredClusters> inferred;
};

// Without a file system, the cluster layout can only be read off where files
// begin: the whole source is surveyed for their starts. Nothing when stopped.
std::optional<std::optional<InferredClusters>> InferLayoutOfUnknownSource(SourceVolume& source) {
  // The outer optional of the result is empty when the survey was stopped, the inner one when it
  // finished but gave no layout. Callers must test them in that order.
  RunFlags flags;
  ProgressLine progress(ProgressStyleForStandardError(false));
  ProbeObserver observer(flags, progress);
  // Installed before the survey starts, so that Pump can see a Ctrl-C from the first sector on.
  InstallInterruptHandler();
  HitList hits;
  SurveySectors(source, 0, source.activeGeometry.lastSector, hits, flags, observer, KnownFormats());
  // Closes the redrawn line first; otherwise the message below would be written onto the end of
  // it.
  progress.End();
  // Tested before the hits are used: those of a partly read source could point to another layout
  // than those of the whole.
  if (observer.interrupted()) {
    PrintError("probe stopped at sector " + std::to_string(observer.reached()) +
               ", before the file starts of the whole source were read");
    return std::nullopt;
  }
  return InferClusterLayout(hits, source.activeGeometry.bytesPerSector);
}

// One cluster size, the one a rescue would carve in: the boot sector's, the
// one the file starts agree on (as a rescue applies it), or one sector.
std::optional<ClusterLayout> LayoutOf(SourceVolume& source, bool recognised) {
  const VolumeGeometry& geometry = source.activeGeometry;
  // A recognised boot sector settles the layout at once, so no survey is run and the probe stays
  // quick.
  if (recognised) {
    return ClusterLayout{geometry.sectorsPerCluster, geometry.alignOffset, LayoutFrom::BootSector, std::nullopt};
  }
  const std::optional<std::optional<InferredClusters>> inferred = InferLayoutOfUnknownSource(source);
  if (!inferred) return std::nullopt;
  // The file starts only replace a cluster size of one sector; a larger size in the geometry is
  // kept.
  if (*inferred && geometry.sectorsPerCluster == 1) {
    return ClusterLayout{(*inferred)->sectorsPerCluster, (*inferred)->alignment, LayoutFrom::FileStarts, *inferred};
  }
  // The inferred layout goes along even though it is not applied, so that the JSON can still show
  // it.
  return ClusterLayout{geometry.sectorsPerCluster, geometry.alignOffset, LayoutFrom::Default, *inferred};
}

std::string ClusterSizeLine(const ClusterLayout& layout, uint32_t bytesPerSector) {
  // Whole kilobytes are written with a K: 8 sectors of 512 bytes are 4096 bytes and give "4K (8
  // sectors)", while one such sector gives "512 (1 sector)".
  const uint32_t bytes = layout.sectorsPerCluster * bytesPerSector;
  std::string line = (bytes % 1024 == 0 ? std::to_string(bytes / 1024) + "K" : std::to_string(bytes)) + " (" +
                     std::to_string(layout.sectorsPerCluster) +
                     (layout.sectorsPerCluster == 1 ? " sector)" : " sectors)");
  switch (layout.from) {
    case LayoutFrom::BootSector:
      return line + ", from the boot sector";
    case LayoutFrom::FileStarts:
      // LayoutOf sets FileStarts only together with an inferred layout, so the optional holds a
      // value here.
      return line + ", read off the file starts: " + InferredLayoutNote(*layout.inferred, bytesPerSector);
    case LayoutFrom::Default:
      break;
  }
  return line + ", the default: no boot sector, and too few file starts agree on a layout";
}

void PrintJson(const VolumeGeometry& geometry, const ClusterLayout& layout,
               const std::optional<PartitionTable>& table) {
  JsonWriter json;
  // The braces around int64_t accept only conversions that cannot lose a value, so a field changed
  // to a type that does not fit would fail to compile.
  json.BeginObject()
      .Key("bytesPerSector").Number(int64_t{geometry.bytesPerSector})
      .Key("lastSector").Number(geometry.lastSector)
      .Key("sectorsPerCluster").Number(int64_t{layout.sectorsPerCluster})
      .Key("alignOffset").Number(int64_t{layout.alignOffset})
      .Key("clusterSizeFrom").String(LayoutFromName(layout.from))
      .Key("fileSystem").String(FileSystemName(geometry.fsKind));
  // The key is left out, not written as null, when nothing was inferred. A reader of the JSON must
  // expect it to be absent.
  if (const std::optional<InferredClusters>& inferred = layout.inferred) {
    json.Key("inferredClusters").BeginObject()
        .Key("sectorsPerCluster").Number(int64_t{inferred->sectorsPerCluster})
        .Key("alignment").Number(int64_t{inferred->alignment})
        .Key("agreeingStarts").Number(int64_t{inferred->agreeing})
        .Key("countedStarts").Number(int64_t{inferred->counted})
        .EndObject();
  }
  // The key is written while the arguments are evaluated, before the call adds the table as its
  // value.
  if (table) WritePartitionTableJson(*table, json.Key("partitionTable"));
  json.EndObject();
  std::cout << json.Text() << "\n";
}

}  // namespace

int RunProbeCommand(const ProbeOptions& options) {
  SourceVolume source;
  OpenOutcome outcome;
  if (!OpenSourceOrReport(source, options.source, outcome)) return 1;
  const VolumeGeometry& geometry = source.activeGeometry;
  const std::optional<ClusterLayout> layout = LayoutOf(source, outcome.recognised);
  // 130 is the shell's usual status for a command ended by Ctrl-C: 128 plus signal number 2.
  if (!layout) return 130;
  // A medium that begins with a file system has no partition table to read.
  const std::optional<PartitionTable> table =
      outcome.recognised ? std::nullopt : ReadPartitionTable(*source.medium(), geometry.bytesPerSector);
  // Returns before the text is printed, so stdout holds nothing but the JSON.
  if (options.json) {
    PrintJson(geometry, *layout, table);
    return 0;
  }
  // Sectors count from 0, so the number of sectors is one more than the last: a last sector of
  // 2047 means 2048 sectors.
  std::cout << "Source:              " << source.sourceName() << "\n"
            << "File system:         " << FileSystemName(geometry.fsKind)
            << (outcome.recognised ? "" : " (boot sector not recognised)") << "\n"
            << "Bytes per sector:    " << geometry.bytesPerSector << "\n"
            << "Sectors:             " << geometry.lastSector + 1 << " (last sector " << geometry.lastSector
            << ")\n"
            << "Cluster size:        " << ClusterSizeLine(*layout, geometry.bytesPerSector) << "\n"
            << "Clusters begin at:   ";
  if (layout->alignOffset < 0) {
    std::cout << "unknown (voted during a rescue)\n";
  } else {
    // With offset 3 and 8 sectors per cluster, clusters begin at sectors 3, 11, 19 and so on.
    std::cout << "sector " << layout->alignOffset << " modulo " << layout->sectorsPerCluster << "\n";
  }
  if (table) std::cout << PartitionTableText(*table, geometry.bytesPerSector);
  return 0;
}

}  // namespace quenrift
