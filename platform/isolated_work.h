#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quenrift {

// What a piece of work run apart from the program may take.
struct IsolationLimits {
  int64_t memoryBytes = 0;    // beyond what the program holds when the work starts
  int64_t processorSeconds = 0;
  int64_t mostMessageBytes = 0;  // the longest answer taken back
};

enum class IsolatedEnd {
  Finished,     // the work returned; its answer is the message
  OutOfMemory,  // it needed more memory than the limit
  OutOfTime,    // it used up its processor time
  Failed,       // it died of a signal, ended otherwise, or answered too long
  Stopped,      // stopped said so while it ran
};

struct IsolatedResult {
  IsolatedEnd end = IsolatedEnd::Failed;
  int signal = 0;  // with Failed: the signal that ended it, 0 for none
  std::vector<uint8_t> message;
};

// The work gets stopped to ask between its own steps where that can reach
// the caller's state; where the work runs in a process of its own it gets an
// empty one, and the caller's stopped is asked while it waits.
using IsolatedWork = std::function<std::vector<uint8_t>(const std::function<bool()>& stopped)>;

// Runs work where a fault, a loop without end or a hunger for memory in it
// cannot take the program down: on Linux in a child process under the
// limits, killed once stopped says so. The child runs only the work and
// leaves with _exit, so nothing of the program's (its window, its buffered
// output, its exit handlers) runs there. On Windows the work runs here,
// without limits.
IsolatedResult RunIsolated(const IsolatedWork& work, const IsolationLimits& limits,
                           const std::function<bool()>& stopped);

}  // namespace quenrift
