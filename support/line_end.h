#pragma once

#include <cstdint>

namespace quenrift {

// How many of the available bytes at data make one end of line: 2 for CR LF,
// 1 for a lone CR or LF, 0 when the first is neither. A document ends with
// one end of line after its last "%%EOF"; any further line-end bytes are
// whatever the medium held after it.
inline int64_t OneLineEndLength(const uint8_t* data, int64_t available) {
  if (available <= 0 || (data[0] != '\r' && data[0] != '\n')) return 0;
  return data[0] == '\r' && available > 1 && data[1] == '\n' ? 2 : 1;
}

}  // namespace quenrift
