/*
 * Tests FlatMemo as a map of bounded size. One test runs it beside a std::map on the same random
 * keys; the others pin down what differs from a map: the whole memo is dropped when a new key
 * finds it full, and Clear must leave it usable.
 */
#include "rebuild/flat_memo.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace quenrift {
namespace {

// Few distinct hashes, and their high halves alike: keys share slots and
// tags, so every lookup has to probe on and compare keys.
struct CrowdedHash {
  // The remainder keeps the key's sign, so keys from -1000 to 999 give nine hashes: 0 to 12 in
  // steps of 3, and wrapped ones such as 2^64 - 3 for -1.
  uint64_t operator()(int64_t key) const { return static_cast<uint64_t>(key % 5) * 3; }
};
struct PlainHash {
  uint64_t operator()(int64_t key) const { return static_cast<uint64_t>(key) * 0x9e3779b97f4a7c15ULL; }
};

template <typename Hash>
void AgreesWithAMap() {
  // At most 900 keys go in, below the capacity of 1000, so the memo never starts over, which the
  // map would not do.
  FlatMemo<int64_t, int64_t, Hash> memo(1000);
  std::map<int64_t, int64_t> expected;
  std::mt19937_64 random(7);
  for (int i = 0; i < 900; ++i) {
    const int64_t key = static_cast<int64_t>(random() % 2000) - 1000;
    if (random() % 2 == 0) {
      memo[key] = i;
      expected[key] = i;
    }
    const int64_t* found = memo.Find(key);
    const auto kept = expected.find(key);
    ASSERT_EQ(found != nullptr, kept != expected.end()) << key;
    if (found) {
      EXPECT_EQ(*found, kept->second) << key;
    }
  }
  EXPECT_EQ(memo.size(), expected.size());
}

TEST(FlatMemo, KeepsWhatWasPutAsAMapWould) {
  AgreesWithAMap<CrowdedHash>();
  AgreesWithAMap<PlainHash>();
}

TEST(FlatMemo, AKeyPutAgainKeepsItsValue) {
  FlatMemo<int64_t, int64_t, CrowdedHash> memo(8);
  memo[10] = 4;
  // Keys 10 and 15 both hash to 0. The sum also needs a new value to start at zero.
  memo[15] += 1;
  EXPECT_EQ(memo[10], 4);
  EXPECT_EQ(memo[15], 1);
  EXPECT_EQ(memo.size(), 2u);
}

TEST(FlatMemo, StartsOverOnceFull) {
  FlatMemo<int64_t, int64_t, PlainHash> memo(4);
  for (int64_t key = 1; key <= 4; ++key) memo[key] = key;
  EXPECT_NE(memo.Find(4), nullptr);
  memo[5] = 5;
  EXPECT_EQ(memo.size(), 1u);
  for (int64_t key = 1; key <= 4; ++key) EXPECT_EQ(memo.Find(key), nullptr) << key;
  ASSERT_NE(memo.Find(5), nullptr);
  EXPECT_EQ(*memo.Find(5), 5);
}

TEST(FlatMemo, ClearForgetsEveryKey) {
  // A few entries are cleared slot by slot, many by emptying every slot.
  for (const int64_t count : {3, 100, 1000}) {
    // The largest count just fills the memo without making it start over.
    FlatMemo<int64_t, int64_t, CrowdedHash> memo(1000);
    EXPECT_EQ(memo.Find(1), nullptr);
    for (int64_t key = 0; key < count; ++key) memo[key] = key + 1;
    memo.Clear();
    EXPECT_EQ(memo.size(), 0u);
    for (int64_t key = 0; key < count; ++key) EXPECT_EQ(memo.Find(key), nullptr) << count << " " << key;
    memo[2] = 9;
    ASSERT_NE(memo.Find(2), nullptr);
    EXPECT_EQ(*memo.Find(2), 9);
  }
}

}  // namespace
}  // namespace quenrift
