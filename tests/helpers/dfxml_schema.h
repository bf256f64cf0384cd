#pragma once

#include <filesystem>
#include <string>

#include "helpers/scratch_dir.h"

namespace quenrift {

// The published DFXML schema with the two it imports, kept beside the clone
// (../shared/dfxml/ from the repository root); empty when it is not there.
inline std::string DfxmlSchemaPath() {
  const std::string path = std::string(QUENRIFT_SOURCE_DIR) + "/../shared/dfxml/dfxml.xsd";
  return std::filesystem::exists(path) ? path : std::string();
}

inline constexpr char kNoDfxmlSchema[] =
    "the DFXML schema is not beside the clone (../shared/dfxml/dfxml.xsd); the DFXML is not validated";

// What xmllint finds wrong with the file under the schema: empty when it validates.
inline std::string DfxmlSchemaErrors(const ScratchDir& scratch, const std::string& file) {
  if (scratch.Run("xmllint --noout --schema '" + DfxmlSchemaPath() + "' '" + file + "' >xmllint.out 2>&1") == 0) {
    return "";
  }
  const auto messages = scratch.ReadFile("xmllint.out");
  return "xmllint: " + std::string(messages.begin(), messages.end());
}

}  // namespace quenrift
