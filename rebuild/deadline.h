#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace quenrift {

// The time one rebuild may take; searches ask it between steps and give up
// once it has passed. Every so often it lets the front end handle its input
// through between (which returns false once the run is stopped); time spent
// there, such as a pause, is not counted.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds budget, std::function<bool()> between = {})
      : end_(Clock::now() + budget), between_(std::move(between)) {}

  // A deadline for one of parts attempts that share what is left of this one.
  Deadline Portion(int parts) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
    Deadline portion(std::max(left, std::chrono::milliseconds(0)) / std::max(parts, 1), between_);
    portion.stopped_ = stopped_;
    return portion;
  }

  // This deadline, or most from now when that comes sooner.
  Deadline Within(std::chrono::milliseconds most) const {
    Deadline within(most, between_);
    within.end_ = std::min(within.end_, end_);
    within.stopped_ = stopped_;
    return within;
  }

  bool Passed() const {
    if (stopped_) return true;
    // Searches ask millions of times: the clock is read once a question.
    Clock::time_point now = Clock::now();
    if (between_ && now - lastBetween_ >= kBetweenEvery) {
      stopped_ = !between_();
      lastBetween_ = Clock::now();
      end_ += lastBetween_ - now;
      now = lastBetween_;
    }
    return stopped_ || now >= end_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kBetweenEvery{50};

  mutable Clock::time_point end_;
  std::function<bool()> between_;
  mutable Clock::time_point lastBetween_ = Clock::now();
  mutable bool stopped_ = false;
};

}  // namespace quenrift
