#include "carvers/format_table.h"

#include <array>

#include "carvers/asf.h"
#include "carvers/bmp.h"
#include "carvers/cab.h"
#include "carvers/gif.h"
#include "carvers/iso_media.h"
#include "carvers/jet_database.h"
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
#include "engine/classifier.h"
#include "engine/type_codes.h"

namespace quenrift {
namespace {

using enum CarvingWalk;

// The order decides between overlapping signatures, so keep it: a BMP or RIFF
// header that rules its file out ends the classification before a later format
// is tried, a Jet database's text at 4 wins over what its first bytes say, and
// an Office Open XML package is a ZIP archive too.
constexpr std::array kFormats = {
    FileFormat{MatchJpeg, {0xFF},
               {{{kTypeJpegApp, "jpeg", CarveJpeg}, {kTypeJpegOther, "jpeg-other", CarveJpeg, Second}}}},
    FileFormat{MatchGif, {'G'}, {{{kTypeGif, "gif", CarveGif}}}},
    FileFormat{MatchBmp, {'B'}, {{{kTypeBmp, "bmp", CarveBmp}}}},
    FileFormat{MatchOle2, {0xD0}, {{{kTypeOle2, "ole2", CarveOle2}}}},
    FileFormat{MatchJetDatabase, FirstBytes::Any(), {{{kTypeJetDb, "jet-database"}}}},
    FileFormat{MatchRiff, {'R'},
               {{{kTypeRiffAvi, "avi", CarveRiff},
                 {kTypeRiffWave, "wave", CarveRiff},
                 {kTypeRiffAcon, "animated-cursor", CarveRiff},
                 {kTypeRiffCdxa, "cdxa", CarveRiff}}}},
    FileFormat{MatchAsf, {0x30},
               {{{kTypeAsfFileProperties, "asf", CarveAsfBySize}, {kTypeAsfOther, "asf-other", CarveAsfObjects}}}},
    FileFormat{MatchIsoMedia, {0x00},
               {{{kTypeIsoMp4, "mp4", CarveMp4},
                 {kTypeIso3gp, "3gp", CarveMp4},
                 {kTypeIsoOther, "iso-media", CarveMp4}}}},
    FileFormat{MatchPng, {0x89}, {{{kTypePng, "png", CarvePng}}}},
    FileFormat{MatchId3, {'I'}, {{{kTypeId3, "mp3", CarveMp3}}}},
    FileFormat{MatchTiffRaw, {'I', 'M'}, {{{kTypeTiffRaw, "tiff", CarveTiffRaw}}}},
    FileFormat{MatchX3f, {'F'}, {{{kTypeX3f, "x3f", CarveX3f}}}},
    FileFormat{MatchRaf, {'F'}, {{{kTypeRaf, "raf", CarveRaf}}}},
    FileFormat{MatchRar, {'R'}, {{{kTypeRar, "rar", CarveRar}}}},
    FileFormat{MatchOoxml, {'P'}, {{{kTypeOoxml, "office-open-xml", CarveOoxml}}}},
    FileFormat{MatchZip, {'P'}, {{{kTypeZip, "zip", CarveZip}}}},
    FileFormat{MatchCab, {'M'}, {{{kTypeCab, "cab", CarveCab}}}},
    FileFormat{Match7z, {'7'}, {{{kType7z, "7z", Carve7z}}}},
    FileFormat{MatchPdf, {'%'}, {{{kTypePdf, "pdf", CarvePdf}}}},
};
static_assert(kFormats.size() <= kMostFileFormats);

}  // namespace

FormatTable KnownFormats() { return kFormats; }

}  // namespace quenrift
