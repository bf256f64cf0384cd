/*
 * Finds a type code's kind by linear search.
 */
#include "engine/file_format.h"

#include "engine/type_codes.h"

namespace quenrift {

const FileKind* FindKind(FormatTable formats, TypeCode code) {
  // Unused places in kinds carry this code and would match.
  if (code == kTypeNone) return nullptr;
  for (const FileFormat& format : formats) {
    for (const FileKind& kind : format.kinds) {
      if (kind.code == code) return &kind;
    }
  }
  return nullptr;
}

}  // namespace quenrift
