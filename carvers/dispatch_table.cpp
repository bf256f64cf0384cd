/*
 * Ties type codes to carving functions: the first walk looks its carver up in a table indexed by
 * code, while the second has a single fixed carver. Several codes may share one carver.
 */
#include "carvers/dispatch_table.h"

#include "carvers/asf.h"
#include "carvers/bmp.h"
#include "carvers/cab.h"
#include "carvers/gif.h"
#include "carvers/iso_media.h"
#include "carvers/jpeg.h"
#include "carvers/mp3.h"
#include "carvers/ole2.h"
#include "carvers/ooxml.h"
#include "carvers/pdf.h"
#include "carvers/png.h"
#include "carvers/raf.h"
#include "carvers/rar.h"
#include "carvers/riff.h"
#include "carvers/sevenzip.h"
#include "carvers/tiff_raw.h"
#include "carvers/x3f.h"
#include "carvers/zip.h"
#include "engine/type_codes.h"

namespace quenrift {

const CarverTable& FirstWalkCarvers() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const CarverTable table = [] {
    // Codes given no row below, such as kTypeJetDb and kTypeJpegOther, keep this empty value.
    CarverTable rows{};
    rows[kTypeJpegApp] = CarveJpeg;
    rows[kTypeGif] = CarveGif;
    rows[kTypeBmp] = CarveBmp;
    rows[kTypeOle2] = CarveOle2;
    rows[kTypeRiffAvi] = CarveRiff;
    rows[kTypeId3] = CarveMp3;
    rows[kTypePng] = CarvePng;
    rows[kTypeRiffWave] = CarveRiff;
    rows[kTypeRiffAcon] = CarveRiff;
    rows[kTypeRiffCdxa] = CarveRiff;
    rows[kTypeAsfFileProperties] = CarveAsfBySize;
    rows[kTypeTiffRaw] = CarveTiffRaw;
    rows[kTypeRar] = CarveRar;
    rows[kTypeZip] = CarveZip;
    rows[kTypeCab] = CarveCab;
    rows[kType7z] = Carve7z;
    rows[kTypeIsoMp4] = CarveMp4;
    rows[kTypeAsfOther] = CarveAsfObjects;
    rows[kTypeOoxml] = CarveOoxml;
    rows[kTypePdf] = CarvePdf;
    rows[kTypeIso3gp] = CarveMp4;
    rows[kTypeIsoOther] = CarveMp4;
    rows[kTypeX3f] = CarveX3f;
    rows[kTypeRaf] = CarveRaf;
    return rows;
  }();
  return table;
}

// CarveJpeg serves here too because it checks only FF D8 FF, not which marker follows.
Carver SecondWalkCarver() { return CarveJpeg; }

}  // namespace quenrift
