#include <windows.h>

#include <atomic>

#include "platform/interrupt.h"

namespace quenrift {
namespace {

std::atomic<bool> interrupted{false};

// Called on a thread of its own. Ctrl-C and Ctrl-Break stop the run like the
// Stop button; closing the console, logging off and shutting down are left to
// the system, which ends the process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  return TRUE;
}

}  // namespace

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void RequestInterrupt() { interrupted = true; }

bool InterruptRequested() { return interrupted; }

}  // namespace quenrift
