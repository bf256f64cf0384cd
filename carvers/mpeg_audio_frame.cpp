/*
 * Decodes the four bytes of an MPEG audio frame header into the frame's length and a key for its
 * stream. The bytes are read as one big-endian word, and reserved or unusable field values are
 * turned away before the tables are indexed, so the lookups do no bounds checks of their own. A
 * caller can step from frame to frame by the length and stop when the key changes.
 */
#include "carvers/mpeg_audio_frame.h"

#include <array>

#include "support/endian.h"

namespace quenrift {
namespace {

// The values are the header's own bit patterns, so fields compare without translation. Layers
// count backwards.
enum Version : uint32_t { kMpeg25 = 0, kMpeg2 = 2, kMpeg1 = 3 };
enum Layer : uint32_t { kLayer3 = 1, kLayer2 = 2, kLayer1 = 3 };

// Bit rates in kbit/s by index 1 to 14 (0 is free form, 15 is not allowed).
constexpr std::array<int32_t, 15> kMpeg1Layer1 = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
constexpr std::array<int32_t, 15> kMpeg1Layer2 = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr std::array<int32_t, 15> kMpeg1Layer3 = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int32_t, 15> kMpeg2Layer1 = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
constexpr std::array<int32_t, 15> kMpeg2Layers23 = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::array<int32_t, 3> kMpeg1SampleRates = {44100, 48000, 32000};

int32_t KilobitsPerSecond(uint32_t version, uint32_t layer, uint32_t index) {
  if (version == kMpeg1) {
    if (layer == kLayer1) return kMpeg1Layer1[index];
    return layer == kLayer2 ? kMpeg1Layer2[index] : kMpeg1Layer3[index];
  }
  return layer == kLayer1 ? kMpeg2Layer1[index] : kMpeg2Layers23[index];
}

// MPEG 2 halves the sample rates of MPEG 1, MPEG 2.5 quarters them.
int32_t SampleRate(uint32_t version, uint32_t index) {
  const int32_t rate = kMpeg1SampleRates[index];
  if (version == kMpeg1) return rate;
  return version == kMpeg2 ? rate / 2 : rate / 4;
}

}  // namespace

std::optional<MpegAudioFrame> ReadMpegAudioFrame(const uint8_t* header) {
  const uint32_t word = ReadBe32(header);
  if ((word >> 21) != 0x7FF) return std::nullopt;
  const uint32_t version = (word >> 19) & 3;
  const uint32_t layer = (word >> 17) & 3;
  const uint32_t rateIndex = (word >> 12) & 15;
  const uint32_t sampleIndex = (word >> 10) & 3;
  const int32_t padding = static_cast<int32_t>((word >> 9) & 1);
  // Must precede the lookups: rate index 15 and sample index 3 lie past the ends of their tables.
  // Rate index 0 would give a length of nothing but padding.
  if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) return std::nullopt;

  const int64_t bitsPerSecond = int64_t{1000} * KilobitsPerSecond(version, layer, rateIndex);
  const int64_t sampleRate = SampleRate(version, sampleIndex);
  MpegAudioFrame frame;
  // Bit rate and padding stay out of the key, so frames of a variable-rate file still match.
  frame.stream = (version << 4) | (layer << 2) | sampleIndex;
  if (layer == kLayer1) {
    frame.bytes = static_cast<int32_t>((12 * bitsPerSecond / sampleRate + padding) * 4);
  } else {
    // A layer III frame of MPEG 2 and 2.5 holds half the samples.
    const int64_t factor = layer == kLayer3 && version != kMpeg1 ? 72 : 144;
    // For MPEG 1 layer III at 128 kbit/s and 44100 Hz, 144 * 128000 / 44100 truncates to 417, or
    // 418 padded.
    frame.bytes = static_cast<int32_t>(factor * bitsPerSecond / sampleRate + padding);
  }
  return frame;
}

}  // namespace quenrift
