/*
 * Matches a sector by text at offset 4, whatever its first bytes hold.
 */
#include "carvers/jet_database.h"

#include "carvers/signature_bytes.h"

namespace quenrift {

Signature MatchJetDatabase(const uint8_t* sector) {
  if (HasText(sector, 4, "Standard Jet DB")) return kTypeJetDb;
  return std::nullopt;
}

}  // namespace quenrift
