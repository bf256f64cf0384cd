/*
 * Names a type code for reports, answering two codes itself and looking up the rest in the format
 * table.
 */
#include "engine/type_names.h"

#include "engine/type_codes.h"

namespace quenrift {

const char* TypeName(FormatTable formats, TypeCode code) {
  if (code == kTypeNone) return "none";
  if (code == kTypeFatDirectory) return "fat-directory";
  const FileKind* kind = FindKind(formats, code);
  return kind != nullptr ? kind->name : "unknown";
}

}  // namespace quenrift
