/*
 * Carries one carving attempt over sectors that no file owns yet. Taking a sector claims it in the
 * run's shared claims, notes it in claimed_ and, if read, appends its bytes to the buffer; sectors
 * owned by other files are stepped over, which is how a fragmented file is put together. Succeed
 * makes the claims lasting, while an attempt that ends without it gives them back and leaves its
 * search places as dead ends for later attempts. Runs, ReleaseReadAhead and KnownToFail work on
 * claimed_, so they belong before Succeed.
 */
#include "engine/carve_candidate.h"

#include <algorithm>

#include "platform/memory_advice.h"

namespace quenrift {
namespace {

// 24 MiB of places at most for one attempt.
constexpr size_t kPlacesKeptPerAttempt = size_t{1} << 20;

// The least growth once a buffer is full. Grow raises it to one sector at least, so the 0 of the
// unbuffered form is harmless there.
int32_t GrowthStep(BufferForm form) {
  switch (form) {
    case BufferForm::InlineBuffered:
    case BufferForm::LoadingDirect:
      return 1048576;
    case BufferForm::Loading:
      return 65536;
    case BufferForm::Unbuffered:
      return 0;
  }
  return 0;
}

// A sector through the read window, which tries a failed read again and
// counts a sector that stays unreadable. Such a sector ends the attempt
// unless the carver takes it as zeros; past the medium's end nothing is read.
bool ReadSector(CarvingRun& run, int64_t offset, uint8_t* destination, bool unreadableAsZeros) {
  const uint32_t bytesPerSector = run.geometry().bytesPerSector;
  if (run.source.ReadWindowed(destination, static_cast<int32_t>(bytesPerSector), offset) != 0) return false;
  return unreadableAsZeros || !run.source.readFaults().Holds(offset / bytesPerSector);
}

}  // namespace

CarveCandidate::CarveCandidate(CarvingRun& run, int64_t startOffset, BufferForm form, int64_t reserveBytes)
    : run_(run), form_(form), startOffset_(startOffset), nextOffset_(startOffset) {
  const int64_t bytesPerSector = run_.geometry().bytesPerSector;
  const SectorNumber hitSector = startOffset / bytesPerSector;
  // started_ is still false here, so the destructor leaves the other owner's claim alone.
  if (run_.claims.IsClaimed(hitSector)) return;
  started_ = true;
  reserveBytes_ = reserveBytes;

  // The loading form reads its first sector into a 64 KiB block; every form
  // starts with room for at least that one sector. Room is only set aside:
  // filling it would cost every false start its pages.
  buffer_.reserve(static_cast<size_t>(form == BufferForm::Loading ? std::max<int64_t>(65536, bytesPerSector)
                                                                   : bytesPerSector));
  buffer_.resize(static_cast<size_t>(bytesPerSector));
  claimed_.push_back(hitSector);
  run_.claims.SetClaim(hitSector);
  // The claim is made before the read so that FinishCandidate can undo both alike.
  // TakeUnreadableAsZeros cannot have been called yet, so an unreadable hit sector ends the
  // attempt for every carver.
  if (!ReadSector(run_, startOffset, buffer_.data(), unreadableAsZeros_)) {
    FinishCandidate();
    started_ = false;
    return;
  }
  nextOffset_ += bytesPerSector;
  loaded_ = static_cast<int32_t>(bytesPerSector);
}

CarveCandidate::~CarveCandidate() {
  if (started_) FinishCandidate();
}

// Makes room for one more sector after loaded_. Room freed by CompactBuffer is used again before
// more is asked for.
void CarveCandidate::Grow() {
  const int64_t bytesPerSector = run_.geometry().bytesPerSector;
  const size_t needed = static_cast<size_t>(loaded_ + bytesPerSector);
  if (buffer_.capacity() < needed) {
    // The room for a long file is set aside once the file outgrows its first
    // block, so that it is never moved again, and a false start never asks for it.
    if (reserveBytes_ > static_cast<int64_t>(needed)) {
      buffer_.reserve(static_cast<size_t>(reserveBytes_));
      PreferHugePages(buffer_.data(), buffer_.capacity());
    } else {
      const size_t step = static_cast<size_t>(std::max<int64_t>(GrowthStep(form_), bytesPerSector));
      // Doubling keeps the copying of a long file in proportion to its length. A full 64 KiB block
      // of the loading form asks for 128 KiB; a full 512-byte block of a 1 MiB form asks for 1 MiB
      // more at once.
      buffer_.reserve(std::max(2 * buffer_.capacity(), static_cast<size_t>(loaded_) + step));
    }
  }
  // Never shrinks: after CompactBuffer, bytes past loaded_ are old ones, so loaded_ and not the
  // size tells what is valid.
  if (buffer_.size() < needed) buffer_.resize(needed);
}

CarveCandidate::Take CarveCandidate::TakeNextSector(bool read) {
  const VolumeGeometry& geometry = run_.geometry();
  const int64_t bytesPerSector = geometry.bytesPerSector;
  SectorNumber sector = nextOffset_ / bytesPerSector;
  while (sector <= geometry.lastSector && run_.claims.IsClaimed(sector)) {
    // After can jump a whole run of finished files at once; sector + 1 makes sure the loop moves
    // on in any case.
    sector = std::max(sector + 1, run_.kept.After(sector));
    nextOffset_ = sector * bytesPerSector;
  }
  if (sector > geometry.lastSector) {
    // Every free sector from the hit on is in claimed_ now.
    run_.freeTail.Learn(startOffset_ / bytesPerSector, static_cast<int64_t>(claimed_.size()));
    return Take::EndOfSource;
  }

  // Claimed before the read: after ReadFailed the sector is in claimed_, but loaded_ and
  // nextOffset_ have not moved. The attempt should then end, and its rollback frees the sector.
  claimed_.push_back(sector);
  run_.claims.SetClaim(sector);
  if (read) {
    // Must come before buffer_.data() is taken, since growing may move the buffer.
    Grow();
    if (!ReadSector(run_, nextOffset_, buffer_.data() + loaded_, unreadableAsZeros_)) {
      return Take::ReadFailed;
    }
    loaded_ += static_cast<int32_t>(bytesPerSector);
  }
  nextOffset_ += bytesPerSector;
  return Take::Taken;
}

bool CarveCandidate::EnsureLoaded(int64_t n) {
  const int64_t bytesPerSector = run_.geometry().bytesPerSector;
  // Rounded up to whole sectors: with 512-byte sectors, 512 bytes loaded and n at 2000, three more
  // are needed. If the free tail cannot hold them, the answer is false before any of them is
  // claimed or read.
  const int64_t needed = (n - loaded_ + bytesPerSector - 1) / bytesPerSector;
  if (needed > 1 && !run_.freeTail.MayHold(nextOffset_ / bytesPerSector, needed)) return false;
  while (loaded_ < n) {
    if (TakeNextSector(true) != Take::Taken) return false;
    ReportCarveProgress(loaded_);
  }
  return true;
}

void CarveCandidate::ReportCarveProgress(int64_t count) {
  const int64_t every = 200 * static_cast<int64_t>(run_.geometry().bytesPerSector);
  // Hits only exact multiples, which works because loaded_ grows by one sector at a time.
  if (count % every != 0) return;
  run_.observer.CarverProgress(nextOffset_ / run_.geometry().bytesPerSector);
  run_.observer.Pump();
}

std::optional<int64_t> CarveCandidate::ClaimAhead(int64_t length) {
  const int64_t bytesPerSector = run_.geometry().bytesPerSector;
  // With 512-byte sectors a length of 2000 gives 2 here; the loop claims those two and returns
  // 976. The free tail is asked first, so a stretch that cannot fit spends none of the allowance.
  const int64_t unread = length / bytesPerSector - 1;
  if (unread > 1 && !run_.freeTail.MayHold(nextOffset_ / bytesPerSector, unread)) return std::nullopt;
  if (unread > 1 && !run_.claimsAhead.Take(unread * bytesPerSector, run_.claims, run_.geometry().bytesPerSector)) {
    return std::nullopt;
  }
  while (length >= 2 * bytesPerSector) {
    if (TakeNextSector(false) != Take::Taken) return std::nullopt;
    length -= bytesPerSector;
    bytesNotHeld_ += bytesPerSector;
  }
  return length;
}

void CarveCandidate::CompactBuffer(int64_t& pos) {
  const int64_t bytesPerSector = run_.geometry().bytesPerSector;
  if (pos <= 60 * bytesPerSector) return;
  // Rounded down to a sector boundary, which KnownToFail and ReleaseReadAhead count on. With
  // 512-byte sectors, pos 31000 cuts 30720 bytes and becomes 280. pos must not lie past loaded_.
  const int64_t cut = (pos / bytesPerSector) * bytesPerSector;
  std::copy(buffer_.begin() + cut, buffer_.begin() + loaded_, buffer_.begin());
  pos -= cut;
  bytesNotHeld_ += cut;
  loaded_ -= static_cast<int32_t>(cut);
  run_.observer.CarverProgress(nextOffset_ / bytesPerSector);
  run_.observer.Pump();
}

void CarveCandidate::ReleaseReadAhead(int64_t end) {
  const int64_t bytesPerSector = run_.geometry().bytesPerSector;
  const int64_t neededSectors = (end + bytesPerSector - 1) / bytesPerSector;
  // Newest first, each claim standing for one loaded sector, so the sectors given back must have
  // been read and not claimed ahead. With 512-byte sectors, 2048 bytes loaded and end at 1000, two
  // go back, and nextOffset_ returns to the earlier of them.
  while (loaded_ / bytesPerSector > neededSectors && !claimed_.empty()) {
    const SectorNumber newest = claimed_.back();
    claimed_.pop_back();
    run_.claims.ClearClaim(newest);
    loaded_ -= static_cast<int32_t>(bytesPerSector);
    nextOffset_ = newest * bytesPerSector;
  }
}

// Moves loaded_ alone, not the claims. ReleaseReadAhead goes first: after a cut to the file's
// length it would find no sector to give back.
void CarveCandidate::Truncate(int32_t bytes) { loaded_ = std::min(loaded_, bytes); }

std::vector<uint8_t> CarveCandidate::TakeBytes() {
  buffer_.resize(static_cast<size_t>(loaded_));
  loaded_ = 0;
  return std::move(buffer_);
}

void CarveCandidate::Succeed() {
  for (const SectorRun& run : Runs()) run_.kept.Add(run.first, run.last);
  // An empty claimed_ together with succeeded_ is what tells FinishCandidate to keep the claims.
  // The loop above needs the list, so it runs first.
  claimed_.clear();
  succeeded_ = true;
}

std::vector<SectorRun> CarveCandidate::Runs() const {
  std::vector<SectorRun> runs;
  for (const SectorNumber sector : claimed_) {
    // Sectors 10, 11, 12 and 20 become the runs 10 to 12 and 20 to 20.
    if (!runs.empty() && runs.back().last + 1 == sector) {
      runs.back().last = sector;
    } else {
      runs.push_back({sector, sector});
    }
  }
  return runs;
}

bool CarveCandidate::KnownToFail(SearchKind kind, uint8_t state, int64_t pos) {
  const int64_t bytesPerSector = run_.geometry().bytesPerSector;
  // claimed_ is in file order, so a file position divided by the sector size finds its sector.
  // With 30720 bytes not held and 512-byte sectors, pos 280 is file position 31000: index 60,
  // offset 280.
  const int64_t inFile = pos + bytesNotHeld_;
  const size_t index = static_cast<size_t>(inFile / bytesPerSector);
  if (pos < 0 || pos >= loaded_ || index >= claimed_.size()) return false;
  const SearchPlace place{.sector = claimed_[index],
                          .offset = static_cast<uint16_t>(inFile % bytesPerSector),
                          .kind = kind,
                          .state = state,
                          .held = static_cast<int32_t>(loaded_ - pos),
                          .position = static_cast<int32_t>(pos)};
  if (run_.deadEnds.IsDeadEnd(place)) return true;
  // A long file keeps only its first places: those are what the search from
  // the hit before it meets first.
  if (passed_.size() < kPlacesKeptPerAttempt) passed_.push_back(place);
  return false;
}

void CarveCandidate::FinishCandidate() {
  // Claims still listed mean the attempt failed.
  if (!claimed_.empty()) {
    for (const SectorNumber sector : claimed_) run_.claims.ClearClaim(sector);
    run_.deadEnds.Remember(passed_);
  } else if (succeeded_) {
    const VolumeGeometry& geometry = run_.geometry();
    const int64_t bytesPerSector = geometry.bytesPerSector;
    const ClusterGrid grid = run_.grid();
    if (grid.SectorsPerCluster() > 1) {
      const SectorNumber tail = nextOffset_ / bytesPerSector;
      // The rest of the last cluster goes to the file, so no later carve takes it. With clusters
      // of 8 sectors starting at multiples of 8 and the next sector 21, sectors 21 to 23 are
      // claimed.
      while (!grid.IsClusterStart(nextOffset_ / bytesPerSector) && nextOffset_ / bytesPerSector <= geometry.lastSector) {
        run_.claims.SetClaim(nextOffset_ / bytesPerSector);
        nextOffset_ += bytesPerSector;
      }
      run_.kept.Add(tail, nextOffset_ / bytesPerSector - 1);
    }
    // Searches run forward and step over claimed sectors, so one that failed before this point
    // could now meet other sectors; its dead end no longer holds.
    run_.deadEnds.ForgetUpTo(nextOffset_ / bytesPerSector - 1);
  }
  claimed_.clear();
  passed_.clear();
  passed_.shrink_to_fit();
  buffer_.clear();
  buffer_.shrink_to_fit();
  started_ = false;
}

}  // namespace quenrift
