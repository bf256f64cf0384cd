#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rebuild/medium_reader.h"
#include "rebuild/object_index.h"
#include "rebuild/xref_parser.h"

namespace quenrift {

// The cross-reference sections read from the medium during a run, by
// position. Every damaged PDF whose search window holds a trailer asks for
// that trailer's sections, so each is read and parsed once, not once per PDF.
class SectionCache {
 public:
  // The section at position, read no further than limit; nullptr when none
  // is whole and sound there.
  std::shared_ptr<const XrefSection> Read(MediumReader& reader, int64_t position, int64_t limit);

  // Whether a section, whole or cut, may begin at position: decide() is
  // asked once per position for the whole run.
  bool MayBeginSection(int64_t position, const std::function<bool()>& decide);
  // Whether any section may begin in the stretch searched before the trailer
  // at position: decide() is asked once per trailer. Without this every
  // damaged PDF would look through the stretch before every trailer of its
  // window again, and many damaged PDFs would cost the square of their number.
  bool LeadsBeforeTrailer(int64_t position, const std::function<bool()>& decide);

  // The index's trailers split once per run: those with a place before them
  // where a section may begin, by position, and the rest, which only the
  // section their "startxref" names can pair, by that offset. A damaged PDF
  // then looks only at the trailers that could be its own.
  struct TrailerSplit {
    std::vector<ObjectIndex::Trailer> led;    // ascending position
    std::vector<ObjectIndex::Trailer> unled;  // ascending offset
  };
  const TrailerSplit& SplitTrailers(const std::function<TrailerSplit()>& split);

 private:
  // The entries all kept sections may hold together; past it the cache
  // starts over, which costs reads again but never memory.
  static constexpr size_t kMostEntries = size_t{1} << 22;

  struct KeyHash {
    size_t operator()(const std::pair<int64_t, int64_t>& key) const {
      return std::hash<int64_t>{}(key.first * 1'000'003 + key.second);
    }
  };
  std::unordered_map<std::pair<int64_t, int64_t>, std::shared_ptr<const XrefSection>, KeyHash> sections_;
  size_t entries_ = 0;
  static bool Remembered(std::unordered_map<int64_t, bool>& answers, int64_t position,
                         const std::function<bool()>& decide);
  std::unordered_map<int64_t, bool> mayBegin_;
  std::unordered_map<int64_t, bool> leadsBefore_;
  std::optional<TrailerSplit> trailers_;
};

}  // namespace quenrift
