#include "cli/probe_command.h"

#include <iostream>

#include "cli/json_writer.h"
#include "cli/open_source.h"

namespace quenrift {

int RunProbeCommand(const ProbeOptions& options) {
  SourceVolume source;
  OpenOutcome outcome;
  if (!OpenSourceOrReport(source, options.source, outcome)) return 1;
  const VolumeGeometry& geometry = source.activeGeometry;
  if (options.json) {
    JsonWriter json;
    json.BeginObject()
        .Key("bytesPerSector").Number(int64_t{geometry.bytesPerSector})
        .Key("lastSector").Number(geometry.lastSector)
        .Key("sectorsPerCluster").Number(int64_t{geometry.sectorsPerCluster})
        .Key("alignOffset").Number(int64_t{geometry.alignOffset})
        .Key("fsKind").Number(int64_t{geometry.fsKind})
        .Key("fs").String(FileSystemName(geometry.fsKind))
        .EndObject();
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
  return 0;
}

}  // namespace quenrift
