#pragma once

#include "engine/hit_list.h"

namespace quenrift {

// The classifier's verdicts: what kind of file starts in a sector.
inline constexpr TypeCode kTypeNone = 0;
inline constexpr TypeCode kTypeJpegApp = 1;    // JPEG whose first marker is APP0 or APP1
inline constexpr TypeCode kTypeJpegOther = 2;  // JPEG with any other first marker
inline constexpr TypeCode kTypeGif = 3;
inline constexpr TypeCode kTypeBmp = 4;
inline constexpr TypeCode kTypeOle2 = 5;
inline constexpr TypeCode kTypeJetDb = 6;
inline constexpr TypeCode kTypeRiffAvi = 7;
inline constexpr TypeCode kTypeId3 = 8;
inline constexpr TypeCode kTypePng = 9;
inline constexpr TypeCode kTypeRiffWave = 10;
inline constexpr TypeCode kTypeRiffAcon = 11;
inline constexpr TypeCode kTypeRiffCdxa = 12;
inline constexpr TypeCode kTypeAsfFileProperties = 13;  // ASF header followed by the file-properties object
inline constexpr TypeCode kTypeTiffRaw = 14;
inline constexpr TypeCode kTypeRar = 15;
inline constexpr TypeCode kTypeZip = 16;
inline constexpr TypeCode kTypeCab = 17;
inline constexpr TypeCode kType7z = 18;
inline constexpr TypeCode kTypeIsoMp4 = 19;
inline constexpr TypeCode kTypeAsfOther = 20;  // ASF header followed by another object
inline constexpr TypeCode kTypeOoxml = 21;
inline constexpr TypeCode kTypePdf = 22;
inline constexpr TypeCode kTypeIso3gp = 23;
inline constexpr TypeCode kTypeIsoOther = 24;
inline constexpr TypeCode kTypeX3f = 25;
inline constexpr TypeCode kTypeRaf = 26;
inline constexpr TypeCode kTypeFatDirectory = 100;

}  // namespace quenrift
