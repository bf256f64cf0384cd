#include "engine/dead_end_memo.h"

#include <climits>
#include <iterator>

namespace quenrift {

DeadEndMemo::Key DeadEndMemo::KeyOf(const SearchPlace& place) {
  return {place.sector, place.offset, place.kind, place.state, place.held};
}

bool DeadEndMemo::IsDeadEnd(const SearchPlace& place) const {
  const auto found = places_.find(KeyOf(place));
  // A search further into its file meets every size limit no later.
  return found != places_.end() && place.position >= found->second.position && place.loaded >= found->second.loaded;
}

void DeadEndMemo::Remember(const std::vector<SearchPlace>& places) {
  for (const SearchPlace& place : places) {
    const HowFar howFar{place.position, place.loaded};
    const auto [at, inserted] = places_.try_emplace(KeyOf(place), howFar);
    // Of two failures from one place, the one less far into its file says more.
    if (!inserted && howFar.position <= at->second.position && howFar.loaded <= at->second.loaded) {
      at->second = howFar;
    }
  }
  while (places_.size() > kMostPlaces) places_.erase(std::prev(places_.end()));
}

void DeadEndMemo::ForgetUpTo(SectorNumber last) {
  places_.erase(places_.begin(), places_.lower_bound(Key{last + 1, 0, SearchKind{}, 0, INT32_MIN}));
}

}  // namespace quenrift
