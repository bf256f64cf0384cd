/*
 * Builds the Digital Forensics XML report of a run as one string in memory. The helpers append to
 * that string, so the order of the calls is the order of the document: creator, source, volume,
 * one fileobject per file, then the PDFs that could not be written and how the run ended. What the
 * standard vocabulary has no element for goes under the quenrift prefix. Free text such as names,
 * paths and reasons passes through Escaped, mostly by way of Element and Attribute.
 */
#include "cli/dfxml_report.h"

#include <algorithm>

#include "cli/pdf_report_terms.h"
#include "platform/utc_time.h"
#include "program_version.h"

namespace quenrift {
namespace {

// Readers compare a namespace name character by character and need not fetch it, so any change
// here makes the elements unknown to them.
constexpr char kDfxmlNamespace[] = "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
// Elements of this program's own, in the places the schema leaves open to other namespaces.
constexpr char kOwnNamespace[] = "urn:quenrift:dfxml:1";

// Text for an element or an attribute value. Control characters XML 1.0 does
// not allow (a path may hold them) become '?'.
std::string Escaped(const std::string& text) {
  std::string out;
  // One pass over the input, so the ampersand of an entity just added is not escaped again.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is
        // signed, and accented letters in a path would turn into '?'.
        out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' ? '?' : c;
    }
  }
  return out;
}

// Only the text is escaped; name must already be a valid XML name.
std::string Element(const std::string& name, const std::string& text) {
  return "<" + name + ">" + Escaped(text) + "</" + name + ">";
}

// The leading space lets attributes be chained straight after an element name.
std::string Attribute(const std::string& name, const std::string& value) {
  return " " + name + "=\"" + Escaped(value) + "\"";
}

void WriteCreator(std::string& xml, const RunRecord& record) {
  xml += "  <creator>\n"
         "    " + Element("program", "quenrift-cli") + "\n"
         "    " + Element("version", kProgramVersion) + "\n"
         "    <execution_environment>\n"
         "      " + Element("command_line", record.commandLine) + "\n"
         "      " + Element("start_time", record.started) + "\n"
         "    </execution_environment>\n"
         "  </creator>\n";
}

// The volume the run read: all of the image, in its sectors and clusters.
void WriteVolume(std::string& xml, const RunRecord& record) {
  // The product is taken in 64 bits: 8388608 sectors of 512 bytes are 4294967296 bytes, one more
  // than 32 bits can hold.
  const int64_t bytes = record.sourceSectors * int64_t{record.bytesPerSector};
  xml += "  <volume offset=\"0\">\n"
         "    <byte_runs><byte_run img_offset=\"0\" len=\"" + std::to_string(bytes) + "\"/></byte_runs>\n"
         "    " + Element("sector_size", std::to_string(record.bytesPerSector)) + "\n"
         "    " + Element("block_size", std::to_string(record.bytesPerSector * record.sectorsPerCluster)) + "\n";
  // The type is left out when no file system was recognised or it has no map.
  if (record.fileSystem && record.fileSystem->map) {
    xml += "    " + Element("ftype_str", record.fileSystem->map->kind) + "\n";
  }
  xml += "  </volume>\n";
}

// Turns sector runs, whose last sector is included, into byte runs cut to the file's size. For
// 5000 bytes in sectors 100-103 and 200-215 of 512 bytes, the first run has file offset 0, image
// offset 51200 and length 2048; the second has 2048, 102400 and 2952, though its sectors hold
// 8192.
void WriteByteRuns(std::string& xml, const WrittenPdf& pdf, uint32_t bytesPerSector) {
  xml += "    <byte_runs>\n";
  int64_t fileOffset = 0;
  for (const SectorRun& run : pdf.runs) {
    // Runs past the end of the file would get no bytes, so they are left out; an empty file gets
    // an empty list.
    if (fileOffset >= pdf.bytes) break;
    const int64_t length = std::min((run.last - run.first + 1) * int64_t{bytesPerSector}, pdf.bytes - fileOffset);
    xml += "      <byte_run file_offset=\"" + std::to_string(fileOffset) + "\" img_offset=\"" +
           std::to_string(run.first * int64_t{bytesPerSector}) + "\" len=\"" + std::to_string(length) + "\"/>\n";
    fileOffset += length;
  }
  xml += "    </byte_runs>\n";
}

// What left a PDF damaged, in one line for DFXML's own error element.
std::string DamageText(const WrittenPdf& pdf) {
  std::string text = "damaged";
  if (pdf.damage.kind != PdfDamageKind::None) {
    text += std::string(": ") + DamageName(pdf.damage.kind);
    // A negative number means the damage belongs to no particular object; object 0 is still named.
    if (pdf.damage.object >= 0) text += " in object " + std::to_string(pdf.damage.object);
  }
  if (!pdf.reason.empty()) text += "; " + pdf.reason;
  return text;
}

// The state and what goes with it, in the program's own namespace.
void WriteState(std::string& xml, const WrittenPdf& pdf) {
  // An unchecked PDF still carries the default state Damaged, which must not be reported as a
  // finding.
  if (!pdf.checked) return;
  xml += "    " + Element("quenrift:state", StateName(pdf.state)) + "\n";
  // The details below explain damage, so for any other state the state alone is written.
  if (pdf.state != PdfState::Damaged) return;
  if (pdf.damage.kind != PdfDamageKind::None) {
    xml += "    <quenrift:damage" +
           (pdf.damage.object >= 0 ? Attribute("object", std::to_string(pdf.damage.object)) : std::string()) + ">" +
           DamageName(pdf.damage.kind) + "</quenrift:damage>\n";
  }
  if (!pdf.reason.empty()) xml += "    " + Element("quenrift:reason", pdf.reason) + "\n";
  for (const ByteRange& hole : pdf.holes) {
    xml += "    <quenrift:hole" + Attribute("first", std::to_string(hole.first)) +
           Attribute("last", std::to_string(hole.last)) + "/>\n";
  }
  if (const std::optional<SalvagedCopy>& salvaged = pdf.salvaged) {
    // The total is written only when it is known, so a reader must not expect it beside pages.
    xml += "    <quenrift:salvaged" + Attribute("pages", std::to_string(salvaged->pages)) +
           (salvaged->pagesTotal ? Attribute("pages_total", std::to_string(*salvaged->pagesTotal)) : std::string()) +
           ">" + Escaped(salvaged->path) + "</quenrift:salvaged>\n";
  }
}

// Which part of a partitioned disk the file came from.
void WritePart(std::string& xml, const DiskPart& part) {
  // A part with a partition number is named by it; any other is given by its first and last
  // sector.
  if (part.partition) {
    xml += "    " + Element("quenrift:partition", std::to_string(*part.partition)) + "\n";
    return;
  }
  xml += "    <quenrift:stretch" + Attribute("first", std::to_string(part.sectors.first)) +
         Attribute("last", std::to_string(part.sectors.last)) + "/>\n";
}

// The children in the order the schema's sequence requires.
void WriteFileObject(std::string& xml, const RunRecord& record, const RangeFile& file) {
  const auto& [pdf, sha256, facts] = file.file;
  // Looked up by the file's first sector in the file system of its own range, not in that of the
  // whole run. Null when there is no entry, and then neither the modification time nor the
  // original name is written.
  const DeletedName* entry = DeletedEntry(file.range->record.fileSystem, pdf.sector);
  xml += "  <fileobject>\n";
  xml += "    " + Element("filename", pdf.name) + "\n";
  // Needs checked as well as the state, for the same reason as in WriteState.
  if (pdf.checked && pdf.state == PdfState::Damaged) xml += "    " + Element("error", DamageText(pdf)) + "\n";
  xml += "    " + Element("filesize", std::to_string(pdf.bytes)) + "\n";
  // A time of zero or less counts as unknown and is left out.
  if (entry && entry->modified > 0) xml += "    " + Element("mtime", UtcTimeText(entry->modified)) + "\n";
  WriteByteRuns(xml, pdf, record.bytesPerSector);
  // An empty digest means there is none to report, so the element is dropped.
  if (!sha256.empty()) xml += "    <hashdigest type=\"sha256\">" + sha256 + "</hashdigest>\n";
  WriteState(xml, pdf);
  if (entry) xml += "    " + Element("quenrift:original_name", entry->name) + "\n";
  if (file.range->part) WritePart(xml, *file.range->part);
  xml += "  </fileobject>\n";
}

}  // namespace

std::string RescueDfxml(const RunRecord& record, const std::vector<RangeRescue>& ranges,
                        const std::vector<RangeFile>& files) {
  std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dfxml") +
                    Attribute("xmlns", kDfxmlNamespace) + Attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/") +
                    Attribute("xmlns:quenrift", kOwnNamespace) + " version=\"1.1.1\">\n" +
                    "  <metadata>\n    <dc:type>Carve Report</dc:type>\n  </metadata>\n";
  WriteCreator(xml, record);
  xml += "  <source>\n    " + Element("image_filename", record.source) + "\n  </source>\n";
  WriteVolume(xml, record);
  for (const RangeFile& file : files) WriteFileObject(xml, record, file);
  // These carry only a name and a reason, with no size or runs.
  for (const UnwrittenPdf& pdf : FailedWritesOf(ranges)) {
    xml += "  <quenrift:unwritten" + Attribute("name", pdf.name) + Attribute("reason", pdf.reason) + "/>\n";
  }
  // Comes last and tells a complete report from one of a run that was interrupted.
  xml += "  <quenrift:run" + Attribute("ended", record.ended) +
         Attribute("stopped", Interrupted(ranges) ? "true" : "false") + "/>\n";
  xml += "</dfxml>\n";
  return xml;
}

}  // namespace quenrift
