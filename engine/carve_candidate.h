#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/carving_run.h"
#include "engine/dead_end_memo.h"

namespace quenrift {

// How a carver holds the bytes it takes.
enum class BufferForm {
  InlineBuffered,  // JPEG, PNG: buffer grows by 1 MiB, sectors read straight in
  Loading,         // through EnsureLoaded: buffer grows by 64 KiB
  LoadingDirect,   // OLE2: buffer grows by 1 MiB
  Unbuffered,      // only the first sector is read; later ones are claimed unread
};

// One carving attempt, from the start test to FinishCandidate. Constructing it
// runs the start test, claims the hit sector and reads it; the destructor is
// FinishCandidate, so every way out of a carver rolls back a failed attempt.
//
//   CarveCandidate candidate(run, startOffset, BufferForm::Loading);
//   if (!candidate.Started()) return;
//   ... parse, EnsureLoaded / TakeNextSector / ClaimAhead ...
//   candidate.Succeed();
class CarveCandidate {
 public:
  // reserveBytes: room to set aside for a carver that knows how large its
  // buffer may grow, once the file outgrows its first block, so a long file
  // is moved once at most while it loads (untouched room costs no memory).
  CarveCandidate(CarvingRun& run, int64_t startOffset, BufferForm form, int64_t reserveBytes = 0);
  ~CarveCandidate();
  CarveCandidate(const CarveCandidate&) = delete;
  CarveCandidate& operator=(const CarveCandidate&) = delete;

  // False when the hit sector was claimed already (nothing was done) or could
  // not be read (the attempt failed and is rolled back): the carver returns.
  bool Started() const { return started_; }

  // From now on a sector that stays unreadable is taken as zeros instead of
  // ending the attempt: a PDF is written with them, and named damaged, rather
  // than lost for one bad sector.
  void TakeUnreadableAsZeros() { unreadableAsZeros_ = true; }

  // The bytes taken and read, back to back; loaded() of them are valid. For
  // the unbuffered form only the first sector is here.
  const uint8_t* Data() const { return buffer_.data(); }
  uint8_t* MutableData() { return buffer_.data(); }
  int32_t loaded() const { return loaded_; }
  int64_t startOffset() const { return startOffset_; }
  int64_t nextOffset() const { return nextOffset_; }
  uint32_t bytesPerSector() const { return run_.geometry().bytesPerSector; }
  const std::vector<SectorNumber>& claimed() const { return claimed_; }
  CarvingRun& run() { return run_; }

  enum class Take { Taken, EndOfSource, ReadFailed };
  // Claims the next sector no file owns and, when read is set, appends its
  // bytes to the buffer.
  Take TakeNextSector(bool read);
  // Takes and reads sectors until at least n bytes are loaded, reporting
  // progress after each; false on end of source or a failed read.
  bool EnsureLoaded(int64_t n);
  // Every 200 sectors' worth of count: tells the observer the next sector and pumps.
  void ReportCarveProgress(int64_t count);
  // Claims, unread, the whole sectors of a stretch of length bytes that the
  // parser skips, keeping the last sector's worth. Returns the length left to
  // skip in the buffer, or nothing when the source ended or the pass has
  // spent its allowance for claims ahead.
  std::optional<int64_t> ClaimAhead(int64_t length);
  // Drops the whole sectors before pos from the buffer once pos passes 60
  // sectors; pos is moved with them.
  void CompactBuffer(int64_t& pos);
  // Gives back the sectors taken past end bytes of the buffer.
  void ReleaseReadAhead(int64_t end);
  // Cuts the buffer to its first bytes (the file as carved).
  void Truncate(int32_t bytes);
  // Hands over the loaded bytes; the buffer is empty afterwards.
  std::vector<uint8_t> TakeBytes();
  // The attempt succeeded: its claims stay, and FinishCandidate claims the
  // rest of the last cluster.
  void Succeed();

  // The sector runs the file was assembled from, in file order (call before Succeed).
  std::vector<SectorRun> Runs() const;

  // The carver's search stands at buffer position pos (a byte taken) in the
  // given state. True when a search that stood there before, no further into
  // its file, failed: this one would fail alike, and the carver gives up.
  // Otherwise the place is kept, and remembered should this attempt fail.
  bool KnownToFail(SearchKind kind, uint8_t state, int64_t pos);

 private:
  void Grow();
  void FinishCandidate();

  CarvingRun& run_;
  BufferForm form_;
  int64_t startOffset_;
  int64_t nextOffset_;
  std::vector<uint8_t> buffer_;
  int32_t loaded_ = 0;
  int64_t reserveBytes_ = 0;
  std::vector<SectorNumber> claimed_;
  // Bytes of the file before the buffer's start or claimed unread: a buffer
  // position plus these is a position in the file.
  int64_t bytesNotHeld_ = 0;
  std::vector<SearchPlace> passed_;
  bool started_ = false;
  bool succeeded_ = false;
  bool unreadableAsZeros_ = false;
};

}  // namespace quenrift
