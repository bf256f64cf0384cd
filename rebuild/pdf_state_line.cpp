/*
 * Joins labels from the text catalogue with their counts, separated by commas; intact, rebuilt and
 * damaged appear even at zero, unchecked and salvaged only above it.
 */
#include "rebuild/pdf_state_line.h"

#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {

std::string PdfStateLine(const PdfStateCounts& counts) {
  std::string line = Text(kTextIntact) + std::to_string(counts.intact) + ", " + Text(kTextRebuilt) +
                     std::to_string(counts.rebuilt) + ", " + Text(kTextDamaged) + std::to_string(counts.damaged);
  if (counts.unchecked > 0) line += ", " + Text(kTextUnchecked) + std::to_string(counts.unchecked);
  if (counts.salvaged > 0) line += ", " + Text(kTextSalvaged) + std::to_string(counts.salvaged);
  return line;
}

}  // namespace quenrift
