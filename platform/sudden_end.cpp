#include "platform/sudden_end.h"

#include <signal.h>
#include <unistd.h>

namespace quenrift {

void EndProcessSuddenly() {
  ::kill(::getpid(), SIGKILL);
  // SIGKILL cannot be caught; this line is never reached.
  ::_exit(137);
}

}  // namespace quenrift
