#include "carvers/mp3.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "carvers/byte_walk.h"
#include "carvers/mpeg_audio_frame.h"
#include "carvers/record_step.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"
#include "engine/size_limit.h"

namespace quenrift {
namespace {

constexpr char kId3[] = "ID3";
constexpr int64_t kId3v2HeaderBytes = 10;
constexpr uint8_t kId3v2FooterFlag = 0x10;
constexpr int64_t kId3v1Bytes = 128;
constexpr int64_t kFrameHeaderBytes = 4;
// Fewer frames after a tag are as likely a tag alone or a false start.
constexpr int kFewestFrames = 4;

// The tag's size: four bytes of seven bits each; nothing when a high bit is set.
std::optional<int64_t> SyncSafeSize(const uint8_t* bytes) {
  int64_t size = 0;
  for (int i = 0; i < 4; ++i) {
    if ((bytes[i] & 0x80) != 0) return std::nullopt;
    size = (size << 7) | bytes[i];
  }
  return size;
}

// Where a frame walk stands, for the dead-end memo: the stream it keeps to
// (six bits; never 0 once known, as layer 0 is reserved) and the frames
// counted so far (fewer than four; a walk with more never fails).
uint8_t MemoState(std::optional<uint32_t> stream, int frames) {
  return static_cast<uint8_t>((frames << 6) | (stream ? *stream : 0));
}

// A walk through the file's bytes; positions are in the candidate's buffer,
// which drops what the walk has passed.
class Mp3Walk {
 public:
  explicit Mp3Walk(CarveCandidate& candidate) : candidate_(candidate) {}

  bool Follow() {
    if (!StepOverId3v2Tag()) return false;
    int frames = 0;
    std::optional<uint32_t> stream;
    while (Load(pos_ + kFrameHeaderBytes)) {
      if (frames < kFewestFrames && candidate_.KnownToFail(SearchKind::Mp3Frames, MemoState(stream, frames), pos_)) {
        return false;
      }
      const std::optional<MpegAudioFrame> frame = ReadMpegAudioFrame(candidate_.Data() + pos_);
      if (!frame || (stream && frame->stream != *stream)) break;
      stream = frame->stream;
      // The last frame may be cut by the end of the source; it still counts.
      if (!Load(pos_ + frame->bytes) && frames < kFewestFrames) return false;
      pos_ += frame->bytes;
      ++frames;
      candidate_.CompactBuffer(pos_);
    }
    if (frames < kFewestFrames) return false;
    if (Load(pos_ + kId3v1Bytes) && std::memcmp(candidate_.Data() + pos_, "TAG", 3) == 0) pos_ += kId3v1Bytes;
    return true;
  }

  int64_t end() const { return std::min<int64_t>(pos_, candidate_.loaded()); }

 private:
  bool StepOverId3v2Tag() {
    if (!Load(kId3v2HeaderBytes)) return false;
    const uint8_t* header = candidate_.Data();
    if (!HasText(header, 0, kId3) || header[3] < 2 || header[3] > 4) return false;
    const std::optional<int64_t> size = SyncSafeSize(header + 6);
    if (!size) return false;
    const bool footer = (header[5] & kId3v2FooterFlag) != 0;
    const int64_t tagBytes = kId3v2HeaderBytes + *size + (footer ? kId3v2HeaderBytes : 0);
    // A large tag (cover art) is claimed unread, not held.
    return tagBytes <= kLargestCarvedFile && StepOverRecord(candidate_, pos_, tagBytes);
  }

  bool Load(int64_t n) { return LoadWithinLargestFile(candidate_, n); }

  CarveCandidate& candidate_;
  int64_t pos_ = 0;
};

}  // namespace

Signature MatchId3(const uint8_t* sector) {
  if (HasText(sector, 0, kId3)) return kTypeId3;
  return std::nullopt;
}

void CarveMp3(CarvingRun& run, int64_t startOffset) { CarveByWalk<Mp3Walk>(run, startOffset); }

}  // namespace quenrift
