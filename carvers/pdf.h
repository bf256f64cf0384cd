#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "carvers/rescued_pdf_names.h"
#include "engine/file_format.h"
#include "support/memory_stream.h"

namespace quenrift {

// kTypePdf when the sector starts with "%PDF-".
Signature MatchPdf(const uint8_t* sector);

// Follows a PDF from its first sector through the sectors no other file owns
// to its final trailer, and writes it into the run's target folder.
// A start from which no end is found is noted in run.pdfStartsWithoutEnd.
void CarvePdf(CarvingRun& run, int64_t startOffset);

// Writes a rescued PDF under the name its start gives, counts it in the run
// and tells the front end; when it cannot be written, the front end is told
// which file failed and false returned. laterRevisionCut: an update of the
// document began after its end but did not read whole.
bool WriteRescuedPdf(CarvingRun& run, int64_t startOffset, TStrMemoryStream& document,
                     const std::vector<SectorRun>& runs, bool laterRevisionCut = false);

}  // namespace quenrift
