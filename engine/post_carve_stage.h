#pragma once

#include "engine/carving_run.h"
#include "engine/run_flags.h"

namespace quenrift {

// Work that follows the carving pass inside the same run: it sees what the
// pass wrote (run.written) and the claims, reports through run.observer and
// honours the Pause and Stop of flags.recoveryControl. The layers above the
// engine supply it, so the engine does not depend on them.
class PostCarveStage {
 public:
  virtual ~PostCarveStage() = default;
  // Called after each step of the carving pass, so that the stage can begin
  // on what run.written gained while the pass goes on.
  virtual void Carved(const CarvingRun& /*run*/) {}
  virtual void Run(CarvingRun& run, RunFlags& flags) = 0;
};

}  // namespace quenrift
