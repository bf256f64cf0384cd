#pragma once

#include <cstdint>

namespace quenrift {

// The first four bytes of the ZIP records, read as little-endian numbers.
inline constexpr uint32_t kLocalFileHeaderSignature = 0x04034B50;  // "PK" 03 04
inline constexpr uint32_t kCentralDirectoryHeaderSignature = 0x02014B50;
inline constexpr uint32_t kEndOfCentralDirectorySignature = 0x06054B50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;  // "PK" 07 08

}  // namespace quenrift
