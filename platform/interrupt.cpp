/*
 * Keeps one stop flag, raised by a signal or a call and never lowered here.
 */
#include "platform/interrupt.h"

#include <csignal>

namespace quenrift {
namespace {

// The C++ standard lets a signal handler write this type.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

}  // namespace

void InstallInterruptHandler() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

void RequestInterrupt() { interrupted = 1; }

bool InterruptRequested() { return interrupted != 0; }

}  // namespace quenrift
