#include "cli/rescue_report.h"

#include <map>

#include "carvers/format_table.h"
#include "cli/json_writer.h"
#include "cli/pdf_report_terms.h"
#include "engine/type_names.h"
#include "platform/utc_time.h"
#include "source/original_names.h"
#include "program_version.h"

namespace quenrift {
namespace {

// Where the key of an encrypted PDF came from; nothing for one in the clear.
const char* EncryptionName(PdfEncryption encryption) {
  switch (encryption) {
    case PdfEncryption::KeyFromEmptyPassword: return "key from empty password";
    case PdfEncryption::KeyFromGivenPassword: return "key from given password";
    case PdfEncryption::NoKey: return "no key";
    case PdfEncryption::None: break;
  }
  return nullptr;
}

// What the last signature's digest says; nothing for a PDF without one.
const char* SignatureName(PdfSignatureState signature) {
  switch (signature) {
    case PdfSignatureState::DigestMatches: return "digest matches";
    case PdfSignatureState::DigestDiffers: return "digest differs";
    case PdfSignatureState::Unreadable: return "not read";
    case PdfSignatureState::None: break;
  }
  return nullptr;
}

void WriteFileSystem(JsonWriter& json, const FileSystemReading& fileSystem) {
  json.Key("fileSystem").BeginObject();
  if (const std::optional<FileSystemMap>& map = fileSystem.map) {
    json.Key("kind").String(map->kind)
        .Key("liveFiles").Number(map->liveFiles)
        .Key("claimedSectors").Number(map->takenSectors)
        .Key("claimedClusters").Number(map->takenClusters);
  } else {
    json.Key("notUsed").String(RefusalText(fileSystem.refusal));
  }
  json.EndObject();
}

// What the document says of itself, when it says anything.
void WriteDocumentFacts(JsonWriter& json, const DocumentFacts& facts) {
  if (!facts.title && !facts.author && !facts.created && !facts.pages) return;
  json.Key("document").BeginObject();
  if (facts.title) json.Key("title").String(*facts.title);
  if (facts.author) json.Key("author").String(*facts.author);
  if (facts.created) json.Key("created").String(*facts.created);
  if (facts.pages) json.Key("pages").Number(*facts.pages);
  json.EndObject();
}

// [[first, last], ...]
void WriteSectorRuns(JsonWriter& json, const char* key, const std::vector<SectorRun>& runs) {
  json.Key(key).BeginArray();
  for (const SectorRun& run : runs) json.BeginArray().Number(run.first).Number(run.last).EndArray();
  json.EndArray();
}

void WriteRunRecord(JsonWriter& json, const RunRecord& record, bool stopped) {
  json.Key("program").String(std::string("quenrift-cli ") + kProgramVersion);
  json.Key("source").BeginObject()
      .Key("path").String(record.source)
      .Key("sectors").Number(record.sourceSectors)
      .Key("bytesPerSector").Number(int64_t{record.bytesPerSector})
      .Key("sectorsPerCluster").Number(int64_t{record.sectorsPerCluster})
      .Key("geometryFrom").String(record.geometryFrom)
      .EndObject();
  json.Key("options").BeginObject();
  for (const auto& [name, value] : record.options) json.Key(name).String(value);
  json.EndObject();
  json.Key("started").String(record.started).Key("ended").String(record.ended).Key("stopped").Bool(stopped);
}

}  // namespace

std::string RescueReportJson(const RunRecord& record, uint32_t rescued, const HitList& hits,
                             const ConsoleObserver& observer, const std::vector<ReportedPdf>& files) {
  const std::optional<FileSystemReading>& fileSystem = record.fileSystem;
  std::map<TypeCode, int64_t> hitsPerCode;
  for (const HitRecord& hit : hits) ++hitsPerCode[hit.typeCode];

  JsonWriter json;
  json.BeginObject();
  WriteRunRecord(json, record, observer.interrupted());
  json.Key("rescued").Number(int64_t{rescued});
  json.Key("hits").BeginObject();
  for (const auto& [code, count] : hitsPerCode) json.Key(std::to_string(code)).Number(count);
  json.EndObject();
  json.Key("hitTypes").BeginObject();
  for (const auto& [code, count] : hitsPerCode) json.Key(std::to_string(code)).String(TypeName(KnownFormats(), code));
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
  if (fileSystem) WriteFileSystem(json, *fileSystem);
  json.Key("files").BeginArray();
  for (const auto& [pdf, sha256, facts] : files) {
    json.BeginObject()
        .Key("name").String(pdf.name)
        .Key("sector").Number(pdf.sector)
        .Key("bytes").Number(pdf.bytes);
    if (!sha256.empty()) json.Key("sha256").String(sha256);
    if (const DeletedName* entry = DeletedEntry(fileSystem, pdf.sector)) {
      json.Key("originalName").String(entry->name);
      if (entry->modified > 0) json.Key("originalModified").String(UtcTimeText(entry->modified));
    }
    if (pdf.checked) json.Key("state").String(StateName(pdf.state));
    if (const char* encryption = pdf.checked ? EncryptionName(pdf.encryption) : nullptr) {
      json.Key("encrypted").String(encryption);
    }
    if (const char* signature = pdf.checked ? SignatureName(pdf.signature) : nullptr) {
      json.Key("signature").String(signature);
    }
    WriteSectorRuns(json, "runs", pdf.runs);
    if (pdf.checked && pdf.state == PdfState::Damaged) {
      json.Key("holes").BeginArray();
      for (const ByteRange& hole : pdf.holes) json.BeginArray().Number(hole.first).Number(hole.last).EndArray();
      json.EndArray();
      if (!pdf.reason.empty()) json.Key("reason").String(pdf.reason);
      if (!pdf.unreadable.empty()) WriteSectorRuns(json, "unreadableSectors", pdf.unreadable);
      if (pdf.damage.kind != PdfDamageKind::None) {
        json.Key("damage").String(DamageName(pdf.damage.kind));
        if (pdf.damage.object >= 0) json.Key("damagedObject").Number(pdf.damage.object);
      }
      if (pdf.salvaged) {
        json.Key("salvaged").String(pdf.salvaged->path).Key("pages").Number(pdf.salvaged->pages);
        if (pdf.salvaged->pagesTotal) json.Key("pagesTotal").Number(*pdf.salvaged->pagesTotal);
      }
    }
    WriteDocumentFacts(json, facts);  // last: the only object inside a file's
    json.EndObject();
  }
  json.EndArray();
  // A PDF found but not written is still a finding: the user may free room and run again.
  json.Key("unwritten").BeginArray();
  for (const UnwrittenPdf& pdf : observer.failedWrites()) {
    json.BeginObject().Key("name").String(pdf.name).Key("reason").String(pdf.reason).EndObject();
  }
  json.EndArray();
  const ReadFaults& faults = observer.readFaults();
  json.Key("unreadableSectors").Number(faults.count());
  WriteSectorRuns(json, "unreadableRanges", faults.FirstRanges());
  if (faults.endedAt) json.Key("sourceEndedAtSector").Number(*faults.endedAt);
  // Where --resume goes on from.
  if (observer.surveyStoppedAt()) json.Key("surveyStoppedAtSector").Number(*observer.surveyStoppedAt());
  json.Key("surveySeconds").Number(observer.surveySeconds());
  json.Key("carveSeconds").Number(observer.carveSeconds());
  json.Key("checkSeconds").Number(observer.checkSeconds());
  json.EndObject();
  return json.Text() + "\n";
}

}  // namespace quenrift
