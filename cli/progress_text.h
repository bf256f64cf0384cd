#pragma once

#include <optional>
#include <string>

namespace quenrift {

// "about 1:23 left" (or "about 2:01:00 left") from the time a phase has taken
// and the share of it done; empty while too little is done to tell.
std::string TimeLeftText(double elapsedSeconds, double fractionDone);

// The time left of a phase whose share done only grows, told as it counts
// down: a slower stretch holds it instead of raising it again.
class TimeLeft {
 public:
  // As TimeLeftText, never more than told before.
  std::string Text(double elapsedSeconds, double fractionDone);

 private:
  std::optional<long long> told_;
};

// "45.2 MB/s" for bytes in seconds; empty when no time has passed.
std::string RateText(double bytes, double seconds);

// The one line a finished phase leaves: its name, how long it took and what
// it did, e.g. "survey  done in 0.4 s  557056 sectors  90.1 MB/s  PDFs found 34".
std::string PhaseDoneText(const std::string& phase, double seconds, const std::string& what);

}  // namespace quenrift
