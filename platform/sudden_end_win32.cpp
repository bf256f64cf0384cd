#include <windows.h>

#include "platform/sudden_end.h"

namespace quenrift {

void EndProcessSuddenly() {
  TerminateProcess(GetCurrentProcess(), 137);
  // TerminateProcess on the calling process does not return.
  ExitProcess(137);
}

}  // namespace quenrift
