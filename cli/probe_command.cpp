#include "cli/probe_command.h"

#include <iostream>
#include <optional>

#include "carvers/format_table.h"
#include "cli/cluster_layout_note.h"
#include "cli/json_writer.h"
#include "cli/open_source.h"
#include "engine/cluster_inference.h"
#include "engine/survey.h"

namespace quenrift {

namespace {

// Without a file system, the cluster layout can only be read off where files
// begin: the whole source is surveyed for their starts.
std::optional<InferredClusters> InferLayoutOfUnknownSource(SourceVolume& source) {
  RunFlags flags;
  RunObserver quiet;
  HitList hits;
  SurveySectors(source, 0, source.activeGeometry.lastSector, hits, flags, quiet, KnownFormats());
  return InferClusterLayout(hits, source.activeGeometry.bytesPerSector);
}

}  // namespace

int RunProbeCommand(const ProbeOptions& options) {
  SourceVolume source;
  OpenOutcome outcome;
  if (!OpenSourceOrReport(source, options.source, outcome)) return 1;
  const VolumeGeometry& geometry = source.activeGeometry;
  const std::optional<InferredClusters> inferred =
      outcome.recognised ? std::nullopt : InferLayoutOfUnknownSource(source);
  if (options.json) {
    JsonWriter json;
    json.BeginObject()
        .Key("bytesPerSector").Number(int64_t{geometry.bytesPerSector})
        .Key("lastSector").Number(geometry.lastSector)
        .Key("sectorsPerCluster").Number(int64_t{geometry.sectorsPerCluster})
        .Key("alignOffset").Number(int64_t{geometry.alignOffset})
        .Key("fsKind").Number(int64_t{geometry.fsKind})
        .Key("fs").String(FileSystemName(geometry.fsKind));
    if (inferred) {
      json.Key("inferredClusters").BeginObject()
          .Key("sectorsPerCluster").Number(int64_t{inferred->sectorsPerCluster})
          .Key("alignment").Number(int64_t{inferred->alignment})
          .Key("agreeingStarts").Number(int64_t{inferred->agreeing})
          .Key("countedStarts").Number(int64_t{inferred->counted})
          .EndObject();
    }
    json.EndObject();
    std::cout << json.Text() << "\n";
    return 0;
  }
  std::cout << "Source:              " << source.sourceName() << "\n"
            << "File system:         " << FileSystemName(geometry.fsKind)
            << (outcome.recognised ? "" : " (boot sector not recognised)") << "\n"
            << "Bytes per sector:    " << geometry.bytesPerSector << "\n"
            << "Sectors:             " << geometry.lastSector + 1 << " (last sector " << geometry.lastSector
            << ")\n"
            << "Sectors per cluster: " << geometry.sectorsPerCluster << "\n"
            << "Clusters begin at:   ";
  if (geometry.alignOffset < 0) {
    std::cout << "unknown (voted during a rescue)\n";
  } else {
    std::cout << "sector " << geometry.alignOffset << " modulo " << geometry.sectorsPerCluster << "\n";
  }
  if (!outcome.recognised) {
    std::cout << "Inferred clusters:   "
              << (inferred ? InferredLayoutNote(*inferred, geometry.bytesPerSector)
                           : "none; too few file starts agree on a layout, one sector a cluster is used")
              << "\n";
  }
  return 0;
}

}  // namespace quenrift
