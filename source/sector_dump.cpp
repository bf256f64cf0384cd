/*
 * Formats bytes as text lines below a fixed header, cutting them into pieces of 32, of which the
 * last may be shorter.
 */
#include "source/sector_dump.h"

#include <algorithm>
#include <cstdio>

namespace quenrift {
namespace {

constexpr size_t kBytesPerLine = 32;

char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

char Shown(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

std::string DumpLine(const uint8_t* bytes, size_t offset, size_t count) {
  char offsetText[24];
  std::snprintf(offsetText, sizeof offsetText, "%03zX: ", offset);
  std::string line = offsetText;
  for (size_t i = 0; i < count; ++i) {
    line += HexDigit(bytes[i] >> 4);
    line += HexDigit(bytes[i]);
    // A lone last byte gets its space too: the bytes 0A 1B 2C give "0A1B 2C " before the
    // characters.
    if (i % 2 == 1 || i + 1 == count) line += ' ';
  }
  for (size_t i = 0; i < count; ++i) line += Shown(bytes[i]);
  return line;
}

}  // namespace

std::vector<std::string> DumpSector(const uint8_t* bytes, size_t count) {
  std::vector<std::string> lines{kSectorDumpHeader};
  for (size_t offset = 0; offset < count; offset += kBytesPerLine) {
    // With 40 bytes the second line is marked 020 and takes only the 8 that remain.
    lines.push_back(DumpLine(bytes + offset, offset, std::min(kBytesPerLine, count - offset)));
  }
  return lines;
}

}  // namespace quenrift
