#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenrift {

// The line above every dump, 117 characters: the column of each byte pair
// and of each character.
inline constexpr char kSectorDumpHeader[] =
    "     0 1  2 3  4 5  6 7  8 9  A B  C D  E F  0 1  2 3  4 5  6 7  8 9  A B  C D  E F  "
    "0123456789ABCDEF0123456789ABCDEF";

// One sector as the viewer shows it: the header line, then one line per 32
// bytes: the offset in hexadecimal (at least three digits) and ": ", sixteen
// groups of two bytes in medium order as four hexadecimal digits each
// followed by a space, and the 32 bytes as characters, "." for any byte
// outside 0x20..0x7E.
std::vector<std::string> DumpSector(const uint8_t* bytes, size_t count);

}  // namespace quenrift
