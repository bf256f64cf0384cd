#pragma once

#include <string>
#include <vector>

#include "cli/run_record.h"

namespace quenrift {

// The run as Digital Forensics XML, the form forensic tool chains read: a
// creator and a source block, then one fileobject per rescued PDF with its
// name, size, the byte runs on the source it was read from (in file order,
// the last cut to the file's size) and its SHA-256.
std::string RescueDfxml(const RunRecord& record, const std::vector<ReportedPdf>& files);

}  // namespace quenrift
