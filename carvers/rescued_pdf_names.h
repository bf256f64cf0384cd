#pragma once

#include <cstdint>
#include <string>

namespace quenrift {

// "TEST_" + seven base-36 digits of startOffset / 512 + ".PDF".
std::string PdfFileName(int64_t startOffset);

// Whether a file name has the shape of a rescued PDF's, in any letter case
// (a FAT folder does not tell the cases apart).
bool IsRescuedPdfName(const std::string& name);

// How many entries of folder are named like rescued PDFs: the results of an
// earlier run that this one would meet. 0 when the folder cannot be read.
int64_t CountRescuedPdfs(const std::string& folder);

}  // namespace quenrift
