#pragma once

#include <exception>
#include <functional>

namespace quenrift {

// Thrown out of a check or rebuild that a stopped run abandons.
class RunStopped final : public std::exception {
 public:
  const char* what() const noexcept override { return "the run was stopped"; }
};

// Lets loops deep inside the check (the inflate of one stream, which may
// produce gigabytes) see a stop without every caller passing it down. While
// a probe lives, Poll on its thread asks it and throws RunStopped once the
// run is stopped; with no probe, Poll does nothing. Probes nest, and every
// probe of the thread is asked.
class StopProbe {
 public:
  explicit StopProbe(std::function<bool()> stopped);
  ~StopProbe();
  StopProbe(const StopProbe&) = delete;
  StopProbe& operator=(const StopProbe&) = delete;

  static void Poll();

 private:
  std::function<bool()> stopped_;
  StopProbe* outer_;
};

}  // namespace quenrift
