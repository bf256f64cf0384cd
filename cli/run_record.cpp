/*
 * Gathers what a report says around the findings of a run. BeginRunRecord fills a RunRecord from
 * the options and the opened source, FinishRunRecord later corrects the geometry with what the
 * observer learnt, and ReportedPdfs reads the written files back from the record's outDir. That
 * folder is set by BeginRunRecord, so the record must be begun first.
 */
#include "cli/run_record.h"

#include <algorithm>

#include "platform/utc_time.h"
#include "support/file_streams.h"
#include "support/sha256.h"

namespace quenrift {

std::vector<std::pair<std::string, std::string>> OptionsAsGiven(const RescueOptions& options) {
  std::vector<std::pair<std::string, std::string>> given;
  const auto add = [&](const char* name, const std::optional<std::string>& value) {
    if (value) given.emplace_back(name, *value);
  };
  add("first", options.first);
  add("last", options.last);
  add("reason", options.reason);
  add("fs", options.fs);
  add("cluster", options.cluster);
  add("rebuildEffort", options.rebuildEffort);
  if (!options.partitions.empty()) {
    std::string numbers;
    // Joined without spaces: partitions 1 and 3 become "1,3".
    for (const int number : options.partitions) numbers += (numbers.empty() ? "" : ",") + std::to_string(number);
    given.emplace_back("partition", numbers);
  }
  for (const auto& [name, set] : {std::pair<const char*, bool>{"noRebuild", options.noRebuild},
                                  {"noCheck", options.noCheck},
                                  {"noFs", options.noFs},
                                  {"overwrite", options.overwrite}}) {
    if (set) given.emplace_back(name, "yes");
  }
  return given;
}

RunRecord BeginRunRecord(const RescueOptions& options, const SourceVolume& source, bool bootSectorRecognised) {
  RunRecord record;
  record.source = options.source;
  record.outDir = options.outDir;
  record.commandLine = options.commandLine;
  record.started = UtcNow();
  const VolumeGeometry& geometry = source.activeGeometry;
  // lastSector is itself part of the volume: a last sector of 999 means 1000 sectors.
  record.sourceSectors = geometry.lastSector + 1;
  record.bytesPerSector = geometry.bytesPerSector;
  record.sectorsPerCluster = geometry.sectorsPerCluster;
  // Either option outranks a recognised boot sector.
  record.geometryFrom = options.cluster || options.fs ? "chosen" : bootSectorRecognised ? "boot sector" : "default";
  record.options = OptionsAsGiven(options);
  return record;
}

void FinishRunRecord(RunRecord& record, const RescueOptions& options, const ConsoleObserver& observer) {
  record.ended = UtcNow();
  // A cluster size the user gave stands. With only fs given, an inferred layout that was applied
  // still replaces "chosen".
  if (!options.cluster && observer.inferredLayout() && observer.inferredLayoutApplied()) {
    record.geometryFrom = "file starts";
    record.sectorsPerCluster = observer.inferredLayout()->sectorsPerCluster;
  }
}

std::vector<ReportedPdf> ReportedPdfs(const RunRecord& record, const ConsoleObserver& observer) {
  // An empty outDir stays empty, so that a bare name does not turn into a path from the root.
  const std::string folder = record.outDir.empty() || record.outDir.back() == '/' ? record.outDir : record.outDir + "/";
  std::vector<ReportedPdf> reported;
  for (const WrittenPdf& pdf : observer.written()) {
    TStrMemoryStream bytes;
    // A file that cannot be loaded keeps its place in the list, with no digest and no facts.
    if (!LoadFileToStream(bytes, folder + pdf.name)) {
      reported.push_back({pdf, "", {}});
      continue;
    }
    reported.push_back({pdf, Sha256Hex(bytes.Bytes()), ReadDocumentFacts(bytes.Bytes())});
  }
  // Stable, so PDFs of the same sector keep the order in which the observer lists them.
  std::stable_sort(reported.begin(), reported.end(),
                   [](const ReportedPdf& a, const ReportedPdf& b) { return a.pdf.sector < b.pdf.sector; });
  return reported;
}

}  // namespace quenrift
