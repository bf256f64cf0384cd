#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_observer.h"
#include "rebuild/document_facts.h"
#include "source/file_system_map.h"
#include "source/source_volume.h"

namespace quenrift {

// What a report says of the run besides what it found: the source and the
// geometry used, the options, the program and when it ran.
struct RunRecord {
  std::string source;
  int64_t sourceSectors = 0;
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  std::string geometryFrom;  // "boot sector", "chosen", "file starts" or "default"
  std::vector<std::pair<std::string, std::string>> options;  // as given, in a fixed order
  std::string started;  // UTC, ISO 8601
  std::string ended;
  std::string outDir;
  std::string commandLine;  // as typed, for the DFXML
  std::optional<FileSystemReading> fileSystem;
};

// The options given, by their names in the report, in a fixed order.
std::vector<std::pair<std::string, std::string>> OptionsAsGiven(const RescueOptions& options);

// The record of a run about to start; ended and what the survey learnt of the
// cluster layout are filled in by Finish.
RunRecord BeginRunRecord(const RescueOptions& options, const SourceVolume& source, bool bootSectorRecognised);
void FinishRunRecord(RunRecord& record, const RescueOptions& options, const ConsoleObserver& observer);

// A PDF the run wrote with the SHA-256 of the file as it stands at the end
// (empty when it cannot be read back).
struct ReportedPdf {
  WrittenPdf pdf;
  std::string sha256;
  DocumentFacts facts;  // what the file says of itself
};

// The PDFs the run wrote, first sector first, each read back for its digest
// and what it says of itself.
std::vector<ReportedPdf> ReportedPdfs(const RunRecord& record, const ConsoleObserver& observer);

}  // namespace quenrift
