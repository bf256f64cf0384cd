#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/type_codes.h"

namespace quenrift {

// How many bytes of a sector the classifier looks at: the directory test
// walks 16 entries of 32 bytes, every signature lies in the first 49.
inline constexpr size_t kClassifiedBytes = 512;

// Says which kind of file starts in this sector, or that it looks like a FAT
// directory sector (kTypeFatDirectory), or kTypeNone. sector must hold at
// least kClassifiedBytes bytes. Runs on every surveyed sector: no allocation.
TypeCode Classify(const uint8_t* sector);

// A 7z signature header: the signature and a format version from 0.2 to 0.4,
// the ones 7-Zip and p7zip have written.
bool Is7zSignatureHeader(const uint8_t* sector);

// A byte that may stand in a short file name: anything from the space up,
// except 0xFF and \ / : * ? " < > |.
bool IsNameChar(uint8_t byte);

}  // namespace quenrift
