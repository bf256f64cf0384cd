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

// The trailers that pair with the header (each offset lands on its section
// modulo the cluster size, and every object of the header's first cluster is
// where the xref says), best first: most entries in place, then the nearest
// trailer after the header. A trailer whose "startxref" does not follow a
// section of its chain, whose section lies on another's /Prev chain (an older
// revision), or that fits one of the other headers better than this one, is
// left out.
std::vector<PairedTrailer> PairTrailers(const RebuildContext& context);

}  // namespace quenrift
