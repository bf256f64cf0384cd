#include "cli/rescue_report.h"

#include <map>

#include "cli/json_writer.h"

namespace quenrift {
namespace {

const char* StateName(PdfState state) {
  switch (state) {
    case PdfState::Intact: return "intact";
    case PdfState::Rebuilt: return "rebuilt";
    case PdfState::Unchecked: return "unchecked";
    case PdfState::Damaged: break;
  }
  return "damaged";
}

}  // namespace

std::string RescueReportJson(uint32_t rescued, const HitList& hits, const ConsoleObserver& observer) {
  std::map<TypeCode, int64_t> hitsPerCode;
  for (const HitRecord& hit : hits) ++hitsPerCode[hit.typeCode];

  JsonWriter json;
  json.BeginObject().Key("rescued").Number(int64_t{rescued});
  json.Key("hits").BeginObject();
  for (const auto& [code, count] : hitsPerCode) json.Key(std::to_string(code)).Number(count);
  json.EndObject();
  if (const std::optional<InferredClusters>& layout = observer.inferredLayout()) {
    json.Key("inferredClusters").BeginObject()
        .Key("sectorsPerCluster").Number(int64_t{layout->sectorsPerCluster})
        .Key("alignment").Number(int64_t{layout->alignment})
        .Key("agreeingStarts").Number(int64_t{layout->agreeing})
        .Key("countedStarts").Number(int64_t{layout->counted})
        .Key("used").Bool(observer.inferredLayoutApplied())
        .EndObject();
  }
  json.Key("files").BeginArray();
  for (const WrittenPdf& pdf : observer.written()) {
    json.BeginObject()
        .Key("name").String(pdf.name)
        .Key("sector").Number(pdf.sector)
        .Key("bytes").Number(pdf.bytes);
    if (pdf.checked) json.Key("state").String(StateName(pdf.state));
    json.Key("runs").BeginArray();
    for (const SectorRun& run : pdf.runs) json.BeginArray().Number(run.first).Number(run.last).EndArray();
    json.EndArray();
    if (pdf.checked && pdf.state == PdfState::Damaged) {
      json.Key("holes").BeginArray();
      for (const ByteRange& hole : pdf.holes) json.BeginArray().Number(hole.first).Number(hole.last).EndArray();
      json.EndArray();
      if (!pdf.reason.empty()) json.Key("reason").String(pdf.reason);
      if (pdf.salvaged) {
        json.Key("salvaged").String(pdf.salvaged->path).Key("pages").Number(pdf.salvaged->pages);
        if (pdf.salvaged->pagesTotal) json.Key("pagesTotal").Number(*pdf.salvaged->pagesTotal);
      }
    }
    json.EndObject();
  }
  json.EndArray();
  const ReadFaults& faults = observer.readFaults();
  json.Key("unreadableSectors").Number(faults.count());
  json.Key("unreadableRanges").BeginArray();
  for (const SectorRun& range : faults.FirstRanges()) json.BeginArray().Number(range.first).Number(range.last).EndArray();
  json.EndArray();
  if (faults.endedAt) json.Key("sourceEndedAtSector").Number(*faults.endedAt);
  json.Key("surveySeconds").Number(observer.surveySeconds());
  json.Key("carveSeconds").Number(observer.carveSeconds());
  json.Key("checkSeconds").Number(observer.checkSeconds());
  json.EndObject();
  return json.Text() + "\n";
}

}  // namespace quenrift
