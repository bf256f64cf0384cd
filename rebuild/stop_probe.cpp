/*
 * Keeps a chain of live probes per thread: construction links a probe in, destruction unlinks it,
 * and Poll walks outwards from the innermost.
 */
#include "rebuild/stop_probe.h"

#include <utility>

namespace quenrift {
namespace {

thread_local StopProbe* current = nullptr;

}  // namespace

StopProbe::StopProbe(std::function<bool()> stopped) : stopped_(std::move(stopped)), outer_(current) {
  current = this;
}

// Probes must end in reverse order of construction, on the thread that made them.
StopProbe::~StopProbe() { current = outer_; }

void StopProbe::Poll() {
  for (const StopProbe* probe = current; probe != nullptr; probe = probe->outer_) {
    if (probe->stopped_()) throw RunStopped();
  }
}

}  // namespace quenrift
