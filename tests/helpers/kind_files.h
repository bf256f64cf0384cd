#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"

namespace quenrift {

// A file of one of the kinds the carvers follow, made by the tool a user's
// disk would have got it from (convert, exiftool, zip, 7z, gcab, msibuild,
// sox, ffmpeg) or, for formats no free tool writes, laid out by hand.
struct KindFile {
  std::string kind;
  std::vector<uint8_t> bytes;
};

// Every kind, in a fixed order; files are made inside dir.
std::vector<KindFile> MakeEveryKindFile(const ScratchDir& dir);

// One kind by name (as in KindFile::kind).
std::vector<uint8_t> MakeKindFile(const ScratchDir& dir, const std::string& kind);

}  // namespace quenrift
