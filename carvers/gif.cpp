#include "carvers/gif.h"

#include "carvers/byte_walk.h"
#include "carvers/signature_bytes.h"
#include "engine/carve_candidate.h"

namespace quenrift {
namespace {

constexpr char kGif87a[] = "GIF87a";
constexpr char kGif89a[] = "GIF89a";
constexpr int64_t kLogicalScreenEnd = 13;  // signature and logical screen descriptor
constexpr int64_t kImageDescriptorBytes = 10;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kTrailer = 0x3B;
// LZW codes start at 2 to 8 bits plus one, whatever the colour depth.
constexpr uint8_t kSmallestCodeSize = 2;
constexpr uint8_t kLargestCodeSize = 8;
// Where the walk stands, for the dead-end memo: the future of a walk depends
// only on that and the bytes ahead.
constexpr uint8_t kAtBlock = 0;
constexpr uint8_t kAtSubBlock = 1;

// The bytes of a colour table that a packed field announces (bit 7, size in bits 0-2).
int64_t ColourTableBytes(uint8_t packed) { return (packed & 0x80) != 0 ? 3 * (int64_t{2} << (packed & 7)) : 0; }

// A walk through the file's bytes; positions are in the candidate's buffer,
// which drops what the walk has passed.
class GifWalk {
 public:
  explicit GifWalk(CarveCandidate& candidate) : candidate_(candidate) {}

  // True when the trailer was reached; end() is then just past it.
  bool Follow() {
    if (!Load(kLogicalScreenEnd)) return false;
    const uint8_t* header = candidate_.Data();
    if (!MatchGif(header)) return false;
    pos_ = kLogicalScreenEnd + ColourTableBytes(header[10]);
    for (;;) {
      candidate_.CompactBuffer(pos_);
      if (!Load(pos_ + 1) || candidate_.KnownToFail(SearchKind::GifBlocks, kAtBlock, pos_)) return false;
      const uint8_t block = candidate_.Data()[pos_];
      if (block == kTrailer) {
        ++pos_;
        return true;
      }
      if (block == kExtensionIntroducer) {
        pos_ += 2;  // introducer and label
      } else if (block == kImageSeparator) {
        if (!StepOverImageHeader()) return false;
      } else {
        return false;
      }
      if (!StepOverSubBlocks()) return false;
    }
  }

  int64_t end() const { return pos_; }

 private:
  // The image descriptor, its local colour table and the LZW code size.
  bool StepOverImageHeader() {
    if (!Load(pos_ + kImageDescriptorBytes)) return false;
    pos_ += kImageDescriptorBytes + ColourTableBytes(candidate_.Data()[pos_ + 9]);
    if (!Load(pos_ + 1)) return false;
    const uint8_t codeSize = candidate_.Data()[pos_];
    ++pos_;
    return codeSize >= kSmallestCodeSize && codeSize <= kLargestCodeSize;
  }

  // Sub-blocks of 1 to 255 bytes, each led by its size, up to an empty one.
  // The memo is asked at the first sub-block in each sector only: enough for
  // two walks in step to meet, without a place kept for every few bytes.
  bool StepOverSubBlocks() {
    int64_t askedInSector = -1;
    for (;;) {
      if (!Load(pos_ + 1)) return false;
      const int64_t sector = pos_ / candidate_.bytesPerSector();
      if (sector != askedInSector) {
        askedInSector = sector;
        if (candidate_.KnownToFail(SearchKind::GifBlocks, kAtSubBlock, pos_)) return false;
      }
      const uint8_t size = candidate_.Data()[pos_];
      pos_ += 1 + size;
      if (size == 0) return true;
      const int64_t before = pos_;
      candidate_.CompactBuffer(pos_);
      // Compaction moves positions by whole sectors.
      askedInSector -= (before - pos_) / candidate_.bytesPerSector();
    }
  }

  bool Load(int64_t n) { return LoadWithinLargestFile(candidate_, n); }

  CarveCandidate& candidate_;
  int64_t pos_ = 0;
};

}  // namespace

Signature MatchGif(const uint8_t* sector) {
  if (HasText(sector, 0, kGif89a) || HasText(sector, 0, kGif87a)) return kTypeGif;
  return std::nullopt;
}

void CarveGif(CarvingRun& run, int64_t startOffset) { CarveByWalk<GifWalk>(run, startOffset); }

}  // namespace quenrift
