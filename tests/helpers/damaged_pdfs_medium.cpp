/*
 * Lays out PDFs of 2, 3 and 4 pages one after another, each cut at a sector boundary near its
 * middle with six sectors of seeded bytes in the gap.
 */
#include "helpers/damaged_pdfs_medium.h"

#include "helpers/pdf_maker.h"
#include "helpers/seeded_bytes.h"

namespace quenrift {

std::vector<SectorNumber> PlaceThreeSplitPdfs(TestMedium& medium, const ScratchDir& tools) {
  std::vector<SectorNumber> starts;
  SectorNumber sector = 4;
  for (int pages = 2; pages <= 4; ++pages) {
    const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), static_cast<uint32_t>(19 + pages), pages, 5000 * (pages + 1));
    // Half the size rounded down to a whole sector: 10000 bytes are cut at 4608, leaving 5392
    // bytes that take 11 sectors.
    const size_t cut = pdf.size() / 2 / 512 * 512;
    starts.push_back(sector);
    medium.Place(sector, {pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(cut)});
    sector += static_cast<SectorNumber>(cut / 512);
    medium.Place(sector, SeededBytes(6 * 512, static_cast<uint32_t>(pages)));
    sector += 6;
    medium.Place(sector, {pdf.begin() + static_cast<std::ptrdiff_t>(cut), pdf.end()});
    sector += static_cast<SectorNumber>((pdf.size() - cut + 511) / 512) + 20;
  }
  return starts;
}

}  // namespace quenrift
