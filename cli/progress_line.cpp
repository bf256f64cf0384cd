/*
 * Writes progress to stderr, either redrawn in place or as separate lines, and drops updates that
 * come too soon after the last one shown. End must follow the last Show before other output.
 */
#include "cli/progress_line.h"

#include <iostream>

#include "platform/terminal.h"

namespace quenrift {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{200};
constexpr std::chrono::seconds kLineEvery{10};

}  // namespace

ProgressStyle ProgressStyleForStandardError(bool quiet) {
  if (quiet) return ProgressStyle::Quiet;
  return StandardErrorIsTerminal() ? ProgressStyle::Redraw : ProgressStyle::Lines;
}

void ProgressLine::Show(const std::string& text, bool force) {
  if (style_ == ProgressStyle::Quiet) return;
  // A part left empty (no estimate yet) leaves no trailing blanks.
  const std::string line = text.substr(0, text.find_last_not_of(' ') + 1);
  const Clock::time_point now = Clock::now();
  const auto every = style_ == ProgressStyle::Redraw ? std::chrono::duration_cast<Clock::duration>(kRedrawEvery)
                                                     : std::chrono::duration_cast<Clock::duration>(kLineEvery);
  if (!force && now - lastShown_ < every) return;
  // A forced line restarts the wait too, so an ordinary update right after it is dropped.
  lastShown_ = now;
  if (style_ == ProgressStyle::Redraw) {
    // The carriage return goes back to the line's start, and the escape sequence erases what a
    // longer earlier text left behind.
    std::cerr << '\r' << line << "\033[K" << std::flush;
    lineOpen_ = true;
  } else {
    std::cerr << line << std::endl;
  }
}

void ProgressLine::End() {
  // Does nothing for separate lines, or when called twice.
  if (lineOpen_) std::cerr << std::endl;
  lineOpen_ = false;
}

}  // namespace quenrift
