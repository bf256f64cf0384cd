#include "engine/dead_end_memo.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace quenrift {

DeadEndMemo::Key DeadEndMemo::KeyOf(const SearchPlace& place) {
  return {place.sector, place.offset, place.kind, place.state, place.held};
}

bool DeadEndMemo::IsDeadEnd(const SearchPlace& place) const {
  const auto found = positions_.find(KeyOf(place));
  // A search further into its file, with as much held beyond the place, meets
  // every size limit no later.
  return found != positions_.end() && place.position >= found->second;
}

void DeadEndMemo::Remember(const std::vector<SearchPlace>& places) {
  for (const SearchPlace& place : places) {
    const auto [at, inserted] = positions_.try_emplace(KeyOf(place), place.position);
    // Of two failures from one place, the one less far into its file says more.
    if (!inserted) at->second = std::min(at->second, place.position);
  }
  while (positions_.size() > kMostPlaces) positions_.erase(std::prev(positions_.end()));
}

void DeadEndMemo::ForgetUpTo(SectorNumber last) {
  positions_.erase(positions_.begin(), positions_.lower_bound(Key{last + 1, 0, SearchKind{}, 0, INT32_MIN}));
}

}  // namespace quenrift
