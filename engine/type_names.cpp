#include "engine/type_names.h"

#include "engine/type_codes.h"

namespace quenrift {

const char* TypeName(TypeCode code) {
  switch (code) {
    case kTypeNone: return "none";
    case kTypeJpegApp: return "jpeg";
    case kTypeJpegOther: return "jpeg-other";
    case kTypeGif: return "gif";
    case kTypeBmp: return "bmp";
    case kTypeOle2: return "ole2";
    case kTypeJetDb: return "jet-database";
    case kTypeRiffAvi: return "avi";
    case kTypeId3: return "mp3";
    case kTypePng: return "png";
    case kTypeRiffWave: return "wave";
    case kTypeRiffAcon: return "animated-cursor";
    case kTypeRiffCdxa: return "cdxa";
    case kTypeAsfFileProperties: return "asf";
    case kTypeTiffRaw: return "tiff";
    case kTypeRar: return "rar";
    case kTypeZip: return "zip";
    case kTypeCab: return "cab";
    case kType7z: return "7z";
    case kTypeIsoMp4: return "mp4";
    case kTypeAsfOther: return "asf-other";
    case kTypeOoxml: return "office-open-xml";
    case kTypePdf: return "pdf";
    case kTypeIso3gp: return "3gp";
    case kTypeIsoOther: return "iso-media";
    case kTypeX3f: return "x3f";
    case kTypeRaf: return "raf";
    case kTypeFatDirectory: return "fat-directory";
    default: break;
  }
  return "unknown";
}

}  // namespace quenrift
