/*
 * Builds the JSON report as one string; saving it is left to the caller. RescueReportJson opens
 * the outer object and passes a single JsonWriter through the helpers, which append to whatever
 * object is open, so the order of the calls is the order of the keys. Run-wide figures are
 * gathered over the ranges, geometry and file systems come from each range, and the file entries
 * come from a list prepared beforehand. Optional facts that are absent leave their key out, so a
 * reader of the report has to allow for missing keys.
 */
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
  // There is no default label, so a compiler can warn here when the enum gains a value. The null
  // result is what makes WriteFile leave the key out.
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
  // One of two shapes comes out: the kind and counts of a file system that was used, or "notUsed"
  // with the reason. The presence of "notUsed" tells them apart.
  if (const std::optional<FileSystemMap>& map = fileSystem.map) {
    json.Key("kind").String(map->kind)
        .Key("liveFiles").Number(map->liveFiles)
        .Key("claimedSectors").Number(map->takenSectors)
        .Key("claimedClusters").Number(map->takenClusters);
  } else {
    json.Key("notUsed").String(RefusalText(fileSystem));
  }
  json.EndObject();
}

// What the document says of itself, when it says anything.
void WriteDocumentFacts(JsonWriter& json, const DocumentFacts& facts) {
  // Without this test a PDF that states nothing would get an empty "document" object.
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
  // Both ends are inclusive, so a run of the single sector 7 is written [7, 7].
  for (const SectorRun& run : runs) json.BeginArray().Number(run.first).Number(run.last).EndArray();
  json.EndArray();
}

// The keys go straight into the object the caller has open. Whether the run was stopped is passed
// in, because the caller works that out from the ranges.
void WriteRunRecord(JsonWriter& json, const RunRecord& record, bool stopped) {
  json.Key("program").String(std::string("quenrift-cli ") + kProgramVersion);
  // The braces in int64_t{...} widen the smaller integers and refuse to compile if a field's type
  // ever became one that might not fit.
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

// What a medium without a file system told of its cluster layout, and the
// file system read: of the whole run when it is of one range, else of each part.
void WriteRangeGeometry(JsonWriter& json, const RangeRescue& range) {
  if (const std::optional<InferredClusters>& layout = range.observer->inferredLayout()) {
    json.Key("inferredClusters").BeginObject()
        .Key("sectorsPerCluster").Number(int64_t{layout->sectorsPerCluster})
        .Key("alignment").Number(int64_t{layout->alignment})
        .Key("agreeingStarts").Number(int64_t{layout->agreeing})
        .Key("countedStarts").Number(int64_t{layout->counted})
        .Key("used").Bool(range.observer->inferredLayoutApplied())
        .EndObject();
  }
  // This tests whether a file system was looked at, not whether it was used; WriteFileSystem tells
  // those two apart.
  if (range.record.fileSystem) WriteFileSystem(json, *range.record.fileSystem);
}

// "partition": its number, or null and the stretch's first and last sector.
void WritePartLabel(JsonWriter& json, const DiskPart& part) {
  // Shared by the parts and the files, so that a file's label reads exactly like that of its part.
  // Partition 2 gives "partition": 2; a stretch outside the partitions gives "partition": null,
  // "stretch": [0, 2047].
  json.Key("partition");
  if (part.partition) {
    json.Number(int64_t{*part.partition});
    return;
  }
  json.Null().Key("stretch").BeginArray().Number(part.sectors.first).Number(part.sectors.last).EndArray();
}

// Each part of a partitioned disk, in medium order, with the geometry it was carved in.
void WriteParts(JsonWriter& json, const std::vector<RangeRescue>& ranges) {
  json.Key("parts").BeginArray();
  for (const RangeRescue& range : ranges) {
    json.BeginObject();
    // Dereferenced without a test: the caller comes here only when the first range has a part, and
    // then each range must have one.
    WritePartLabel(json, *range.part);
    json.Key("sectors").BeginArray().Number(range.part->sectors.first).Number(range.part->sectors.last).EndArray()
        .Key("sectorsPerCluster").Number(int64_t{range.record.sectorsPerCluster})
        .Key("geometryFrom").String(range.record.geometryFrom)
        .Key("rescued").Number(int64_t{range.rescued});
    WriteRangeGeometry(json, range);
    json.EndObject();
  }
  json.EndArray();
}

// Writes one entry of "files". The range the file points back to supplies the part label and the
// file system in which its old name is looked up, so the ranges must outlive the list of files.
void WriteFile(JsonWriter& json, const RangeFile& file) {
  const auto& [pdf, sha256, facts] = file.file;
  const std::optional<FileSystemReading>& fileSystem = file.range->record.fileSystem;
  json.BeginObject()
      .Key("name").String(pdf.name)
      .Key("sector").Number(pdf.sector)
      .Key("bytes").Number(pdf.bytes);
  if (file.range->part) WritePartLabel(json, *file.range->part);
  if (!sha256.empty()) json.Key("sha256").String(sha256);
  // The match is by the sector where the PDF begins, within the file system of its own range.
  if (const DeletedName* entry = DeletedEntry(fileSystem, pdf.sector)) {
    json.Key("originalName").String(entry->name);
    // A time of zero or below counts as not recorded and is left out, rather than shown as a date.
    if (entry->modified > 0) json.Key("originalModified").String(UtcTimeText(entry->modified));
  }
  // State, encryption and signature count only once the PDF was checked. Without a check the keys
  // are absent, so the report claims nothing that was not examined.
  if (pdf.checked) json.Key("state").String(StateName(pdf.state));
  if (const char* encryption = pdf.checked ? EncryptionName(pdf.encryption) : nullptr) {
    json.Key("encrypted").String(encryption);
  }
  if (const char* signature = pdf.checked ? SignatureName(pdf.signature) : nullptr) {
    json.Key("signature").String(signature);
  }
  WriteSectorRuns(json, "runs", pdf.runs);
  // Only a damaged PDF gets these details. "holes" is written even when empty, while the keys
  // after it appear only when there is something to tell.
  if (pdf.checked && pdf.state == PdfState::Damaged) {
    json.Key("holes").BeginArray();
    for (const ByteRange& hole : pdf.holes) json.BeginArray().Number(hole.first).Number(hole.last).EndArray();
    json.EndArray();
    if (!pdf.reason.empty()) json.Key("reason").String(pdf.reason);
    if (!pdf.unreadable.empty()) WriteSectorRuns(json, "unreadableSectors", pdf.unreadable);
    if (pdf.damage.kind != PdfDamageKind::None) {
      json.Key("damage").String(DamageName(pdf.damage.kind));
      // A negative number means that no object is named; object 0 would still be written.
      if (pdf.damage.object >= 0) json.Key("damagedObject").Number(pdf.damage.object);
    }
    if (pdf.salvaged) {
      // This "pages" counts the salvaged pages and sits directly in the file's object. The count
      // the document gives of itself is inside "document", so the two do not clash.
      json.Key("salvaged").String(pdf.salvaged->path).Key("pages").Number(pdf.salvaged->pages);
      if (pdf.salvaged->pagesTotal) json.Key("pagesTotal").Number(*pdf.salvaged->pagesTotal);
    }
  }
  WriteDocumentFacts(json, facts);  // last: the only object inside a file's
  json.EndObject();
}

// The time each phase took, summed over the ranges.
void WritePhaseSeconds(JsonWriter& json, const std::vector<RangeRescue>& ranges) {
  // Two ranges surveyed in 2.5 and 4 seconds give a "surveySeconds" of 6.5.
  double survey = 0, carve = 0, check = 0;
  for (const RangeRescue& range : ranges) {
    survey += range.observer->surveySeconds();
    carve += range.observer->carveSeconds();
    check += range.observer->checkSeconds();
  }
  json.Key("surveySeconds").Number(survey).Key("carveSeconds").Number(carve).Key("checkSeconds").Number(check);
}

}  // namespace

// The ranges must not be empty, since the first one is read without a test to choose the layout.
std::string RescueReportJson(const RunRecord& run, const std::vector<RangeRescue>& ranges,
                             const std::vector<RangeFile>& files) {
  const std::map<TypeCode, int64_t> hitsPerCode = HitsPerCode(ranges);

  JsonWriter json;
  json.BeginObject();
  WriteRunRecord(json, run, Interrupted(ranges));
  json.Key("rescued").Number(int64_t{RescuedIn(ranges)});
  json.Key("hits").BeginObject();
  // The codes become text because JSON keys are strings, yet they keep the map's numeric order: 9
  // comes before 10. "hitTypes" below walks the same map, so both objects have the same keys.
  for (const auto& [code, count] : hitsPerCode) json.Key(std::to_string(code)).Number(count);
  json.EndObject();
  json.Key("hitTypes").BeginObject();
  for (const auto& [code, count] : hitsPerCode) json.Key(std::to_string(code)).String(TypeName(KnownFormats(), code));
  json.EndObject();
  // The first range decides for the whole run: with a part, geometry goes under "parts"; without
  // one, the single range's geometry goes directly into the outer object.
  if (ranges.front().part) {
    WriteParts(json, ranges);
  } else {
    WriteRangeGeometry(json, ranges.front());
  }
  json.Key("files").BeginArray();
  for (const RangeFile& file : files) WriteFile(json, file);
  json.EndArray();
  // A PDF found but not written is still a finding: the user may free room and run again.
  json.Key("unwritten").BeginArray();
  for (const UnwrittenPdf& pdf : FailedWritesOf(ranges)) {
    json.BeginObject().Key("name").String(pdf.name).Key("reason").String(pdf.reason).EndObject();
  }
  json.EndArray();
  const ReadFaults faults = ReadFaultsOf(ranges);
  // The count covers all unreadable sectors, while the list after it holds just the first
  // stretches, so the list may add up to less than the count.
  json.Key("unreadableSectors").Number(faults.count());
  WriteSectorRuns(json, "unreadableRanges", faults.FirstRanges());
  if (faults.endedAt) json.Key("sourceEndedAtSector").Number(*faults.endedAt);
  // Where --resume goes on from.
  for (const RangeRescue& range : ranges) {
    // Only the first range with a stopped survey is reported; the break also keeps the key from
    // appearing twice in the object.
    if (range.observer->surveyStoppedAt()) {
      json.Key("surveyStoppedAtSector").Number(*range.observer->surveyStoppedAt());
      break;
    }
  }
  WritePhaseSeconds(json, ranges);
  json.EndObject();
  return json.Text() + "\n";
}

}  // namespace quenrift
