/*
 * Words the progress and the result of a phase: time left, rate and closing line. Both estimates
 * of time left share one calculation, and TimeLeft adds a memory of the lowest value told.
 */
#include "cli/progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quenrift {
namespace {

// Below this share the rate is still mostly start-up: no estimate yet.
constexpr double kLeastFractionToEstimate = 0.01;

std::optional<long long> SecondsLeft(double elapsedSeconds, double fractionDone) {
  // The negated comparison also turns away a fraction that is not a number, which would pass a
  // plain "less than" test.
  if (!(fractionDone >= kLeastFractionToEstimate) || fractionDone >= 1.0 || elapsedSeconds <= 0) return std::nullopt;
  // Assumes the rest goes at the average pace so far: 30 s for a quarter done gives 30 * 0.75 /
  // 0.25 = 90 s left.
  return std::llround(elapsedSeconds * (1.0 - fractionDone) / fractionDone);
}

std::string SecondsLeftText(long long left) {
  char text[48];
  // 3725 seconds give "about 1:02:05 left", 83 seconds "about 1:23 left".
  if (left >= 3600) {
    std::snprintf(text, sizeof text, "about %lld:%02lld:%02lld left", left / 3600, left / 60 % 60, left % 60);
  } else {
    std::snprintf(text, sizeof text, "about %lld:%02lld left", left / 60, left % 60);
  }
  return text;
}

}  // namespace

std::string TimeLeftText(double elapsedSeconds, double fractionDone) {
  const std::optional<long long> left = SecondsLeft(elapsedSeconds, fractionDone);
  return left ? SecondsLeftText(*left) : "";
}

std::string TimeLeft::Text(double elapsedSeconds, double fractionDone) {
  const std::optional<long long> left = SecondsLeft(elapsedSeconds, fractionDone);
  // Without a new estimate the last one told is repeated, so the text does not vanish near the
  // end.
  if (!left) return told_ ? SecondsLeftText(*told_) : "";
  told_ = told_ ? std::min(*told_, *left) : *left;
  return SecondsLeftText(*told_);
}

std::string RateText(double bytes, double seconds) {
  if (seconds <= 0) return "";
  char text[32];
  // Megabytes are decimal here, 1,000,000 bytes each.
  std::snprintf(text, sizeof text, "%.1f MB/s", bytes / seconds / 1e6);
  return text;
}

std::string PhaseDoneText(const std::string& phase, double seconds, const std::string& what) {
  char took[32];
  std::snprintf(took, sizeof took, "%.1f s", seconds);
  std::string line = phase;
  // Pads the name to 8 columns so that the lines of short phases align; a name of 8 or more
  // letters still gets one blank.
  line.resize(std::max<size_t>(line.size() + 1, 8), ' ');
  return line + "done in " + took + (what.empty() ? "" : "  " + what);
}

}  // namespace quenrift
