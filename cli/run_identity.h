#pragma once

#include <string>

#include "cli/command_line.h"
#include "source/source_volume.h"

namespace quenrift {

// A digest of the source's first and last MiB: with its size, it tells
// another medium from the one a stopped run read.
std::string SourceEdgesDigest(SourceVolume& source);

// A digest of the options that decide which files a rescue writes and what
// its report says of them: a run goes on only with the same. Passwords count
// by their own digests.
std::string OutputOptionsKey(const RescueOptions& options);

}  // namespace quenrift
