#pragma once

#include "engine/file_format.h"

namespace quenrift {

// Every file format Quenrift recognises, in the order the classifier tries
// their signatures; the front ends hand it to the engine.
FormatTable KnownFormats();

}  // namespace quenrift
