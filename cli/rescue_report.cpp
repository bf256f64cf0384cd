#include "cli/rescue_report.h"

#include <map>

#include "cli/json_writer.h"

namespace quenrift {

std::string RescueReportJson(uint32_t rescued, const HitList& hits, const ConsoleObserver& observer) {
  std::map<TypeCode, int64_t> hitsPerCode;
  for (const HitRecord& hit : hits) ++hitsPerCode[hit.typeCode];

  JsonWriter json;
  json.BeginObject().Key("rescued").Number(int64_t{rescued});
  json.Key("hits").BeginObject();
  for (const auto& [code, count] : hitsPerCode) json.Key(std::to_string(code)).Number(count);
  json.EndObject();
  json.Key("files").BeginArray();
  for (const WrittenPdf& pdf : observer.written()) {
    json.BeginObject()
        .Key("name").String(pdf.name)
        .Key("sector").Number(pdf.sector)
        .Key("bytes").Number(pdf.bytes)
        .Key("runs").BeginArray();
    for (const SectorRun& run : pdf.runs) json.BeginArray().Number(run.first).Number(run.last).EndArray();
    json.EndArray().EndObject();
  }
  json.EndArray();
  json.Key("surveySeconds").Number(observer.surveySeconds());
  json.Key("carveSeconds").Number(observer.carveSeconds());
  json.EndObject();
  return json.Text() + "\n";
}

}  // namespace quenrift
