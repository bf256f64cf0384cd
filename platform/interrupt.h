#pragma once

namespace quenrift {

// Ctrl-C (SIGINT) and SIGTERM only raise a flag that the run's loops read
// between steps, so a run stops like the Stop button and keeps what it wrote.
void InstallInterruptHandler();
bool InterruptRequested();
// Stops the run as Ctrl-C does.
void RequestInterrupt();

}  // namespace quenrift
