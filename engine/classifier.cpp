#include "engine/classifier.h"

#include <array>
#include <cstring>

#include "support/endian.h"

namespace quenrift {
namespace {

// Text patterns are compared without their terminating zero.
template <size_t N>
bool HasText(const uint8_t* sector, size_t offset, const char (&text)[N]) {
  return std::memcmp(sector + offset, text, N - 1) == 0;
}

template <size_t N>
bool HasBytes(const uint8_t* sector, size_t offset, const std::array<uint8_t, N>& bytes) {
  return std::memcmp(sector + offset, bytes.data(), N) == 0;
}

constexpr std::array<uint8_t, 8> kOle2Signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::array<uint8_t, 6> k7zSignature = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr uint8_t k7zOldestMinorVersion = 2;
constexpr uint8_t k7zNewestMinorVersion = 4;
constexpr std::array<uint8_t, 4> kPngSignature = {0x89, 0x50, 0x4E, 0x47};
constexpr std::array<uint8_t, 4> kZipLocalHeader = {0x50, 0x4B, 0x03, 0x04};
// These three are stored as text patterns, so the comparison stops at their
// first zero byte: the ASF identifiers match on 11 of their 16 bytes.
constexpr std::array<uint8_t, 7> kRarSignature = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::array<uint8_t, 11> kAsfHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66,
                                                      0xCF, 0x11, 0xA6, 0xD9, 0x00};
constexpr std::array<uint8_t, 11> kAsfFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9,
                                                              0xCF, 0x11, 0x8E, 0xE4, 0x00};

constexpr size_t kDirectoryEntryBytes = 32;
constexpr size_t kDirectoryEntries = kClassifiedBytes / kDirectoryEntryBytes;
constexpr uint8_t kEntryFree = 0x00;
constexpr uint8_t kEntryDeleted = 0xE5;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrLongName = 0x0F;

TypeCode ClassifyRiff(const uint8_t* sector) {
  if (HasText(sector, 8, "AVI ")) return kTypeRiffAvi;
  if (HasText(sector, 8, "CDXA")) return kTypeRiffCdxa;
  if (HasText(sector, 8, "WAVE")) return kTypeRiffWave;
  if (HasText(sector, 8, "ACON")) return kTypeRiffAcon;
  return kTypeNone;
}

TypeCode ClassifyIsoMedia(const uint8_t* sector) {
  if (HasText(sector, 8, "3gp")) return kTypeIso3gp;
  if (HasText(sector, 8, "mp4")) return kTypeIsoMp4;
  return kTypeIsoOther;
}

bool IsTiffFamilyMagic(uint32_t magic) {
  switch (magic) {
    case 0x49492A00:  // II*\0
    case 0x4D4D002A:  // MM\0*
    case 0x4949524F:  // IIRO
    case 0x4D4D4F52:  // MMOR
    case 0x49495500:  // IIU\0
    case 0x4D4D0055:  // MM\0U
      return true;
    default:
      return false;
  }
}

bool IsPlausibleWriteDate(uint16_t date) {
  const int year = date >> 9;  // years since 1980
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;  // five bits: never above 31
  return year >= 5 && month >= 1 && month <= 12 && day >= 1;
}

// Scores the 16 entries of a would-be directory sector: 2 for a plausible
// short-name entry, 1 for a deleted one; anything implausible rejects it.
TypeCode ClassifyDirectory(const uint8_t* sector) {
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

bool Is7zSignatureHeader(const uint8_t* sector) {
  return HasBytes(sector, 0, k7zSignature) && sector[6] == 0 && sector[7] >= k7zOldestMinorVersion &&
         sector[7] <= k7zNewestMinorVersion;
}

// The order of the tests decides between overlapping signatures; keep it.
TypeCode Classify(const uint8_t* sector) {
  if (sector[0] == 0xFF && sector[1] == 0xD8 && sector[2] == 0xFF) {
    return (sector[3] & 0xFE) == 0xE0 ? kTypeJpegApp : kTypeJpegOther;
  }
  if (HasText(sector, 0, "GIF89a") || HasText(sector, 0, "GIF87a")) return kTypeGif;
  if (HasText(sector, 0, "BM")) return ReadLe32(sector + 6) == 0 ? kTypeBmp : kTypeNone;
  if (HasBytes(sector, 0, kOle2Signature)) return kTypeOle2;
  if (HasText(sector, 4, "Standard Jet DB")) return kTypeJetDb;
  if (HasText(sector, 0, "RIFF")) return ClassifyRiff(sector);
  if (HasBytes(sector, 0, kAsfHeaderObject)) {
    return HasBytes(sector, 30, kAsfFilePropertiesObject) ? kTypeAsfFileProperties : kTypeAsfOther;
  }
  if (ReadLe16(sector) == 0 && HasText(sector, 4, "ftyp")) return ClassifyIsoMedia(sector);
  if (HasBytes(sector, 0, kPngSignature)) return kTypePng;
  if (HasText(sector, 0, "ID3")) return kTypeId3;
  const uint32_t magic = ReadBe32(sector);
  if (IsTiffFamilyMagic(magic)) return kTypeTiffRaw;
  if (magic == 0x464F5662) return kTypeX3f;  // FOVb
  if (HasText(sector, 0, "FUJIFILMCCD-RAW ")) return kTypeRaf;
  if (HasBytes(sector, 0, kRarSignature)) return kTypeRar;
  if (HasBytes(sector, 0, kZipLocalHeader)) {
    return HasText(sector, 30, "[Content_Types].xml") ? kTypeOoxml : kTypeZip;
  }
  if (HasText(sector, 0, "MSCF")) return kTypeCab;
  if (Is7zSignatureHeader(sector)) return kType7z;
  if (HasText(sector, 0, "%PDF-")) return kTypePdf;
  return ClassifyDirectory(sector);
}

}  // namespace quenrift
