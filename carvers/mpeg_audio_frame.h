#pragma once

#include <cstdint>
#include <optional>

namespace quenrift {

// What an MPEG audio frame header says of its frame.
struct MpegAudioFrame {
  uint32_t stream = 0;  // version, layer and sample rate: the same in every frame of a file
  int32_t bytes = 0;    // the whole frame, header included
};

// Reads the four header bytes; nothing for a header that is not valid (no
// sync, a reserved version, layer or sample rate, a free or bad bit rate).
std::optional<MpegAudioFrame> ReadMpegAudioFrame(const uint8_t* header);

}  // namespace quenrift
