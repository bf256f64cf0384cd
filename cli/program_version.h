#pragma once

// The build gives the project's version; a build without it says "0".
#ifndef QUENRIFT_VERSION
#define QUENRIFT_VERSION "0"
#endif

namespace quenrift {

inline constexpr const char* kProgramVersion = QUENRIFT_VERSION;

}  // namespace quenrift
