#pragma once

#include <chrono>
#include <string>

namespace quenrift {

enum class ProgressStyle { Redraw, Lines, Quiet };

// Redraw on a terminal, a line now and then when stderr goes to a file or a
// pipe, nothing when asked to be quiet.
ProgressStyle ProgressStyleForStandardError(bool quiet);

// The progress line of a long command on stderr.
class ProgressLine {
 public:
  explicit ProgressLine(ProgressStyle style) : style_(style) {}

  // Redraws the line in place at most every 200 ms, or writes it as a new
  // line at most every 10 s; force shows it at once.
  void Show(const std::string& line, bool force);
  // Ends a redrawn line, so that what follows starts on a line of its own.
  void End();

 private:
  using Clock = std::chrono::steady_clock;

  ProgressStyle style_;
  Clock::time_point lastShown_{};
  bool lineOpen_ = false;
};

}  // namespace quenrift
