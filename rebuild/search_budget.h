#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace quenrift {

// The steps the search for one damaged PDF may take by default: what the
// hardest rebuild of bench/REBUILD.md's images takes, with a little to spare
// (a few seconds of one core).
inline constexpr int64_t kDefaultRebuildSteps = 24'000'000;

// The work one rebuild may do, counted in search steps rather than time, so
// that the same medium gives the same files on any machine at any load. Each
// question a search asks between its steps counts as one step, and so do
// every kBytesPerStep bytes the search reads, decodes or checks (a step may
// cover one byte or a whole stream); it gives up once its steps are spent.
// Every so many steps it lets the front end handle its input through between
// (which returns false once the run is stopped).
class SearchBudget {
 public:
  explicit SearchBudget(int64_t steps, std::function<bool()> between = {})
      : shared_(std::make_shared<Shared>(std::move(between))), limit_(std::max<int64_t>(steps, 0)) {}

  // A budget for one of parts attempts that share what is left of this one;
  // its steps count against this one too.
  SearchBudget Portion(int parts) const { return Ending(shared_->spent + Left() / std::max(parts, 1)); }

  // This budget, or most more steps when that ends sooner.
  SearchBudget Within(int64_t most) const { return Ending(std::min(limit_, shared_->spent + most)); }

  // Counts one step; true once the steps are spent or the run is stopped.
  bool Passed() const {
    Count(1);
    return Spent();
  }

  // Counts one step of work that asks no question.
  void Step() const { Count(1); }

  // Bytes copied cost about one in kCopiesPerCheck of bytes decoded or checked.
  static constexpr int64_t kCopiesPerCheck = 16;

  // Counts the steps of bytes decoded or checked between two questions.
  void Charge(int64_t bytes) const {
    Shared& shared = *shared_;
    shared.bytes += std::max<int64_t>(bytes, 0);
    Count(shared.bytes / kBytesPerStep);
    shared.bytes %= kBytesPerStep;
  }

  // True once the steps are spent or the run is stopped; counts nothing.
  bool Spent() const { return shared_->stopped || shared_->spent >= limit_; }
  bool Stopped() const { return shared_->stopped; }

  // Steps taken so far by this budget and every share of it.
  int64_t Taken() const { return shared_->spent; }

 private:
  // A search step is a fraction of a microsecond of work: the front end
  // hears from the search about every millisecond.
  static constexpr int64_t kBetweenEvery = 4096;
  // A question costs about as much time as decoding or checking 16 bytes.
  static constexpr int64_t kBytesPerStep = 16;

  struct Shared {
    explicit Shared(std::function<bool()> front) : between(std::move(front)) {}
    std::function<bool()> between;
    int64_t spent = 0;
    int64_t bytes = 0;  // charged, not yet a whole step
    int64_t lastBetween = 0;
    bool stopped = false;
  };

  void Count(int64_t steps) const {
    Shared& shared = *shared_;
    shared.spent += steps;
    if (shared.between && shared.spent - shared.lastBetween >= kBetweenEvery) {
      shared.lastBetween = shared.spent;
      shared.stopped = shared.stopped || !shared.between();
    }
  }

  SearchBudget Ending(int64_t limit) const {
    SearchBudget share(*this);
    share.limit_ = limit;
    return share;
  }
  int64_t Left() const { return std::max<int64_t>(limit_ - shared_->spent, 0); }

  std::shared_ptr<Shared> shared_;
  int64_t limit_;  // the value of spent at which the budget is used up
};

}  // namespace quenrift
