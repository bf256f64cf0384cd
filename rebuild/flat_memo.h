#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenrift {

// A memo of bounded size for lookups made millions of times a second, most of
// them missing. A slot is one word (an entry's index and a piece of its hash),
// so a miss mostly reads one cache line and a hit two; a node-based map reads
// a chain of nodes strewn over the heap for either. When it holds the most
// entries it may, it starts over empty.
template <typename Key, typename Value, typename Hash>
class FlatMemo {
 public:
  explicit FlatMemo(size_t most) : most_(most) {}

  // The value kept for key, or nullptr.
  const Value* Find(const Key& key) const {
    if (slots_.empty()) return nullptr;
    const uint64_t word = slots_[SlotOf(key, Hash{}(key))];
    return word == 0 ? nullptr : &entries_[(word >> 32) - 1].value;
  }

  // The value for key, made anew (value-initialised) or the one kept.
  Value& operator[](const Key& key) {
    // The slots are made on first use: many memos are never written to.
    if (slots_.empty()) {
      slots_.assign(std::bit_ceil(std::max<size_t>(2 * most_, 16)), 0);
      mask_ = slots_.size() - 1;
    }
    if (entries_.size() >= most_) Clear();
    const uint64_t hash = Hash{}(key);
    const size_t slot = SlotOf(key, hash);
    if (slots_[slot] != 0) return entries_[(slots_[slot] >> 32) - 1].value;
    entries_.push_back({key, Value{}, slot});
    slots_[slot] = static_cast<uint64_t>(entries_.size()) << 32 | Tag(hash);
    return entries_.back().value;
  }

  void Clear() {
    // A search often keeps few entries: only their slots are emptied then.
    if (entries_.size() < slots_.size() / 16) {
      for (const Entry& entry : entries_) slots_[entry.slot] = 0;
    } else {
      std::fill(slots_.begin(), slots_.end(), 0);
    }
    entries_.clear();
  }

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Key key;
    Value value;
    size_t slot;
  };
  // The hash's high half: its low bits chose the slot already.
  static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

  // The slot that holds key, or the empty one where it would go.
  size_t SlotOf(const Key& key, uint64_t hash) const {
    size_t slot = hash & mask_;
    for (uint64_t word = slots_[slot]; word != 0; word = slots_[slot]) {
      if (static_cast<uint32_t>(word) == Tag(hash) && entries_[(word >> 32) - 1].key == key) break;
      slot = (slot + 1) & mask_;
    }
    return slot;
  }

  size_t most_;
  std::vector<uint64_t> slots_;  // 0 when empty, else (entry index + 1) << 32 | tag
  size_t mask_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace quenrift
