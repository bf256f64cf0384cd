#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "source/volume_geometry.h"

namespace quenrift {

// The searches whose places the memo tells apart: a place means nothing to
// another kind of search.
enum class SearchKind : uint8_t {
  PdfTrailer,
  JpegSegments,
  JpegScan,
  PngChunks,
  ZipRecords,
  OoxmlRecords,
  IsoBoxes,
  RarBlocks,
  AsfObjects,
  GifBlocks,
  Mp3Frames,
};

// One place a carver's search passed: a byte of the source (sector and offset
// in it) where the search stood in a given state, with how many bytes the
// buffer held before and from that byte on. From such a place a search goes on
// alike whoever started it, as long as the free sectors after it are the same:
// the searches named above depend only on the bytes ahead, their state, and
// (for their size limits) how far into the file they are, which only grows.
struct SearchPlace {
  SectorNumber sector = 0;
  uint16_t offset = 0;   // in the sector
  SearchKind kind = SearchKind::PdfTrailer;
  uint8_t state = 0;     // the search's own state there
  int32_t held = 0;      // buffered bytes at and after the place: decides what is read and what claimed unread
  int32_t position = 0;  // buffer position of the place: how far into its file the search is
};

// Remembers the places of searches that failed, so that a later search that
// reaches one of them, no less far into its file, gives up there instead of
// reading on to the same failure. This is what keeps the carving pass linear
// when every sector starts a file that never ends.
//
// Why a place stays true: a search from a place reads the free sectors after
// it, so the place holds while none of those turns claimed. The pass walks
// the hits from the last to the first and every carve takes sectors forward
// from its hit, so a carve that succeeds claims every free sector from its
// hit to its last sector. Places in that stretch lie on claimed sectors, which
// no search enters again; places after it see the same free sectors as
// before. Only places before the carve's hit could see a change, and these
// exist only when a walk starts again (a pause, the second walk): Forget
// drops everything up to the carve's last sector, which covers both. A failed
// attempt gives back its claims, so it changes nothing. Claims never go away
// otherwise, so a place is never wrong for a sector that turned free again.
class DeadEndMemo {
 public:
  // At most this many places are kept; past it the ones furthest on the
  // source go first, as the walk has left them behind.
  static constexpr size_t kMostPlaces = size_t{1} << 20;

  // Whether a search at this place, as far into its file, is bound to fail.
  bool IsDeadEnd(const SearchPlace& place) const;
  // The places a failed search passed.
  void Remember(const std::vector<SearchPlace>& places);
  // Sectors up to last were claimed by a carve that succeeded.
  void ForgetUpTo(SectorNumber last);
  size_t size() const { return positions_.size(); }

 private:
  struct Key {
    SectorNumber sector;
    uint16_t offset;
    SearchKind kind;
    uint8_t state;
    int32_t held;
    auto operator<=>(const Key&) const = default;
  };
  static Key KeyOf(const SearchPlace& place);

  std::map<Key, int32_t> positions_;
};

}  // namespace quenrift
