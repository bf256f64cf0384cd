#pragma once

#include <cstdint>

namespace quenrift {

inline constexpr uint8_t kRecoveryRun = 0;
inline constexpr uint8_t kRecoveryPause = 1;
inline constexpr uint8_t kRecoveryStop = 2;

// The flags the progress dialogs' buttons set and the run's loops read
// between steps. Only the front end sets them while a loop runs.
struct RunFlags {
  bool cancelRequested = false;  // the walk dialog's Cancel
  uint8_t recoveryControl = kRecoveryRun;  // the recovery dialog's Pause and Stop
};

}  // namespace quenrift
