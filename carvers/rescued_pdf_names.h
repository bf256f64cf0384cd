#pragma once

#include <cstdint>
#include <string>

namespace quenrift {

// "TEST_" + seven base-36 digits of startOffset / 512 + ".PDF".
std::string PdfFileName(int64_t startOffset);

// The copy salvaged from a damaged rescued PDF lies beside it:
// "TEST_xxxxxxx.PDF" becomes "TEST_xxxxxxx.salvaged.PDF", folder kept.
std::string SalvagedPdfPath(const std::string& rescuedPath);

// Whether a file name has the shape of a rescued PDF's or of a salvaged
// copy's, in any letter case (a FAT folder does not tell the cases apart).
bool IsRescuedPdfName(const std::string& name);

// How many entries of folder are named like rescued PDFs or salvaged copies: the results of an
// earlier run that this one would meet. 0 when the folder cannot be read.
int64_t CountRescuedPdfs(const std::string& folder);

}  // namespace quenrift
