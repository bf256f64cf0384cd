#include "engine/classifier.h"

#include <bit>
#include <stdexcept>

#include "support/endian.h"

namespace quenrift {
namespace {

constexpr size_t kDirectoryEntryBytes = 32;
constexpr size_t kDirectoryEntries = kClassifiedBytes / kDirectoryEntryBytes;
constexpr uint8_t kEntryFree = 0x00;
constexpr uint8_t kEntryDeleted = 0xE5;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrLongName = 0x0F;

bool IsPlausibleWriteDate(uint16_t date) {
  const int year = date >> 9;  // years since 1980
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;  // five bits: never above 31
  return year >= 5 && month >= 1 && month <= 12 && day >= 1;
}

// Whether every byte of the sector is printable text or a line end. A real
// directory entry holds binary fields (cluster numbers, sizes, times) whose
// high bytes are zero, but a run of numbers in a document ("278 278 278 ...",
// a font's widths in a PDF) passes every test of the entries below, and a
// claim of it as a directory would take the sectors from the document.
bool IsAllText(const uint8_t* sector) {
  for (size_t at = 0; at < kClassifiedBytes; ++at) {
    const uint8_t byte = sector[at];
    if ((byte < 0x20 || byte > 0x7E) && byte != '\r' && byte != '\n' && byte != '\t') return false;
  }
  return true;
}

// Scores the 16 entries of a would-be directory sector: 2 for a plausible
// short-name entry, 1 for a deleted one; anything implausible rejects it.
TypeCode ClassifyDirectory(const uint8_t* sector) {
  if (IsAllText(sector)) return kTypeNone;
  int score = 0;
  for (size_t index = 0; index < kDirectoryEntries; ++index) {
    const uint8_t* entry = sector + index * kDirectoryEntryBytes;
    if (entry[0] == kEntryFree) {
      // The end mark: every entry after it must be free as well.
      for (size_t later = index + 1; later < kDirectoryEntries; ++later) {
        if (sector[later * kDirectoryEntryBytes] != kEntryFree) return kTypeNone;
      }
      break;
    }
    if (entry[0] == kEntryDeleted) {
      score += 1;
      continue;
    }
    const uint8_t attr = entry[11];
    if ((attr & 0xF0) >= 0x30) return kTypeNone;
    if ((attr & kAttrDirectory) != 0 && ReadLe32(entry + 28) != 0) return kTypeNone;
    if (attr == kAttrLongName) continue;
    if (entry[0] <= 0x20) return kTypeNone;
    if (!IsPlausibleWriteDate(ReadLe16(entry + 24))) return kTypeNone;
    score += 2;
    for (size_t at = 1; at <= 10; ++at) {
      if (!IsNameChar(entry[at])) return kTypeNone;
    }
  }
  return score >= 2 ? kTypeFatDirectory : kTypeNone;
}

}  // namespace

bool IsNameChar(uint8_t byte) {
  if (byte < 0x20 || byte == 0xFF) return false;
  switch (byte) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return false;
    default:
      return true;
  }
}

SectorClassifier::SectorClassifier(FormatTable formats) : formats_(formats) {
  if (formats.size() > kMostFileFormats) throw std::length_error("more file formats than the classifier can sort");
  for (size_t row = 0; row < formats.size(); ++row) {
    for (size_t byte = 0; byte < rowsByFirstByte_.size(); ++byte) {
      if (formats[row].firstBytes.Has(static_cast<uint8_t>(byte))) rowsByFirstByte_[byte] |= uint64_t{1} << row;
    }
  }
}

// Only the rows whose signature can begin with the sector's first byte are
// tried, lowest row first, so the table's order still decides.
TypeCode SectorClassifier::Classify(const uint8_t* sector) const {
  for (uint64_t rows = rowsByFirstByte_[sector[0]]; rows != 0; rows &= rows - 1) {
    if (const Signature verdict = formats_[static_cast<size_t>(std::countr_zero(rows))].signature(sector)) {
      return *verdict;
    }
  }
  return ClassifyDirectory(sector);
}

}  // namespace quenrift
