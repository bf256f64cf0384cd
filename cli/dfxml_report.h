#pragma once

#include <string>
#include <vector>

#include "cli/range_rescue.h"
#include "cli/run_record.h"

namespace quenrift {

// The run as Digital Forensics XML, valid under the published DFXML 1.1.1
// schema: a creator block (program, version, command line, start time), the
// source, the volume read (its bytes on the image, sector and cluster size,
// the file system), then one fileobject per rescued PDF with its name, size,
// the modified time its deleted entry gives, the byte runs on the source it
// was read from (in file order, the last cut to the file's size) and its
// SHA-256. What DFXML has no element for (a PDF's state, its original name,
// its damage, the salvaged copy, the PDFs that could not be written, the end
// of the run) is said in the program's own namespace, where the schema lets
// other vocabularies in.
// On a partitioned disk each file says its partition, or the stretch no
// partition holds that it came from.
std::string RescueDfxml(const RunRecord& record, const std::vector<RangeRescue>& ranges,
                        const std::vector<RangeFile>& files);

}  // namespace quenrift
