#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// Follows the syntax of a JPEG as a DCTDecode stream holds it: its marker
// segments, its Huffman tables, and the entropy-coded data of every scan,
// baseline or progressive, decoded with the image's own tables block by
// block (restart markers in order, every code valid, every scan ending on a
// marker after its last block) up to the end-of-image marker, after which
// only padding may follow. Nothing is produced: a JPEG has no checksum, and
// this is the only word its bytes give on whether they belong together.
//
// The data may be given a piece at a time, so that a search can try other
// bytes after the same place: a copy of a follower is that place, and is
// cheap to take (the tables are shared until a later segment changes them,
// the record of a progressive frame's nonzero coefficients until a block
// changes it).
class JpegFollower {
 public:
  enum class Status {
    NeedsMore,  // all of the data holds so far, and more is wanted
    Good,       // the data is a whole JPEG (only with final)
    Bad,        // the data stops being one at BadAt()
    NotJudged,  // coded in a way not followed here, or too costly to follow
  };

  // totalSize: the stream's whole length, which bounds what a frame may
  // claim (and so what is allocated) before all of its data is there.
  explicit JpegFollower(size_t totalSize);
  ~JpegFollower();
  JpegFollower(const JpegFollower&);
  JpegFollower& operator=(const JpegFollower&);

  // Follows data, the stream from its first byte, from where the last call
  // stopped; data must hold the bytes the calls before were given up to
  // Resumed(). With final, data is all of the stream and running out of it is
  // Bad; without, the follower stops at the last place it can resume from.
  Status Follow(ByteView data, bool final);

  // Where the data stopped being a JPEG, after Bad.
  size_t BadAt() const { return badAt_; }
  // The data before this offset was followed for good; the next call goes on
  // from here (a marker segment, or a block row's unit, that the data cut
  // short is followed again whole).
  size_t Resumed() const;
  // Bytes of the record of nonzero coefficients copied so far.
  int64_t CopiedBytes() const { return copied_; }

  // Internal state, declared here so that a copy is a plain copy.
  struct Frame;
  struct Stop;
  struct Cursor {
    enum class Phase { Start, Markers, Scan, AfterEnd };
    Phase phase = Phase::Start;
    size_t pos = 0;  // the next byte to read
    uint64_t buffer = 0;  // in a scan: bits read ahead of the place
    int bits = 0;
    int64_t unit = 0;  // in a scan: the next block or MCU
    int nextRestart = 0;
    int64_t eobRun = 0;
    std::array<int64_t, 4> dcPredicted{};  // per component of the frame
    int64_t work = 0;                      // blocks visited and symbols decoded
  };

 private:
  Stop Segment();
  Stop Units();
  Stop AfterEnd();

  size_t totalSize_;
  std::shared_ptr<Frame> frame_;
  std::shared_ptr<std::vector<std::vector<uint64_t>>> nonzero_;  // per component, per block
  Cursor cursor_;
  ByteView data_;
  bool final_ = false;
  size_t badAt_ = 0;
  int64_t copied_ = 0;
};

// The offset of the first byte at which data stops being such a JPEG, or
// nothing when all of it is one. Data that does not begin with a JPEG's
// start marker, or codes it in a way not followed here (arithmetic,
// lossless, hierarchical, a height given only after the scan), is not
// judged from there on. The work done is bounded by a constant per byte of
// data, and so is what it allocates.
std::optional<size_t> FirstBadJpegByte(ByteView data);

}  // namespace quenrift
