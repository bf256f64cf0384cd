#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "rebuild/rebuild_context.h"
#include "rebuild/xref_parser.h"

namespace quenrift {

// A file offset whose medium position is known: the file's first byte, and
// each cross-reference section found for it.
struct FixedAnchor {
  int64_t fileOffset = 0;
  int64_t delta = 0;  // medium position - header - fileOffset
};

// A trailer on the medium that pairs with the header, with the
// cross-reference data read from its /Prev and /XRefStm chain.
struct PairedTrailer {
  int64_t position = 0;    // of its "startxref" on the medium
  int64_t fileLength = 0;  // the document ends after its "%%EOF"
  std::map<int64_t, XrefEntry> entries;
  std::vector<int64_t> sectionOffsets;
  std::vector<FixedAnchor> fixed;
  int64_t inPlace = 0;  // xref entries in place reading forward from the header
};

// The trailers that pair with the header, best first: most entries in place
// reading forward from the header, then those after the header before those
// before it, then the nearest. A trailer pairs when its last section is found
// a whole number of clusters from where the header puts its offset (or joined
// across the cut of a piece boundary), its "startxref" follows the end of a
// section of its chain, the document it ends fits in the window, and every
// object of the header's first cluster is where its entries say. An older
// revision's trailer, whose section lies on a newer one's /Prev chain, is left
// out. A trailer that fits another PDF's header as well or better stays: the
// rebuild's check and its refusal of another's body decide.
std::vector<PairedTrailer> PairTrailers(const RebuildContext& context);

}  // namespace quenrift
