#include "cli/dfxml_report.h"

#include <algorithm>

#include "cli/program_version.h"

namespace quenrift {
namespace {

// Text for an element or an attribute value. Control characters XML 1.0 does
// not allow (a path may hold them) become '?'.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' ? '?' : c;
    }
  }
  return out;
}

std::string Element(const std::string& name, const std::string& text) {
  return "<" + name + ">" + Escaped(text) + "</" + name + ">";
}

void WriteByteRuns(std::string& xml, const WrittenPdf& pdf, uint32_t bytesPerSector) {
  xml += "    <byte_runs>\n";
  int64_t fileOffset = 0;
  for (const SectorRun& run : pdf.runs) {
    if (fileOffset >= pdf.bytes) break;
    const int64_t length = std::min((run.last - run.first + 1) * int64_t{bytesPerSector}, pdf.bytes - fileOffset);
    xml += "      <byte_run file_offset=\"" + std::to_string(fileOffset) + "\" img_offset=\"" +
           std::to_string(run.first * int64_t{bytesPerSector}) + "\" len=\"" + std::to_string(length) + "\"/>\n";
    fileOffset += length;
  }
  xml += "    </byte_runs>\n";
}

}  // namespace

std::string RescueDfxml(const RunRecord& record, const std::vector<ReportedPdf>& files) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<dfxml xmlns=\"http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" version=\"1.1.1\">\n"
      "  <metadata>\n    <dc:type>Carve Report</dc:type>\n  </metadata>\n"
      "  <creator version=\"1.0\">\n"
      "    " + Element("program", "quenrift-cli") + "\n"
      "    " + Element("version", kProgramVersion) + "\n"
      "    <execution_environment>\n"
      "      " + Element("start_time", record.started) + "\n"
      "      " + Element("end_time", record.ended) + "\n"
      "    </execution_environment>\n"
      "  </creator>\n"
      "  <source>\n"
      "    " + Element("image_filename", record.source) + "\n"
      "    " + Element("image_size", std::to_string(record.sourceSectors * int64_t{record.bytesPerSector})) + "\n"
      "    " + Element("sectorsize", std::to_string(record.bytesPerSector)) + "\n"
      "  </source>\n";
  for (const auto& [pdf, sha256, facts] : files) {
    xml += "  <fileobject>\n";
    xml += "    " + Element("filename", pdf.name) + "\n";
    xml += "    " + Element("filesize", std::to_string(pdf.bytes)) + "\n";
    WriteByteRuns(xml, pdf, record.bytesPerSector);
    if (!sha256.empty()) xml += "    <hashdigest type=\"sha256\">" + sha256 + "</hashdigest>\n";
    xml += "  </fileobject>\n";
  }
  xml += "</dfxml>\n";
  return xml;
}

}  // namespace quenrift
