#pragma once

#include <cstdint>
#include <optional>

#include "engine/carving_pass.h"
#include "engine/hit_list.h"
#include "engine/run_flags.h"
#include "engine/run_observer.h"
#include "engine/survey.h"
#include "source/source_volume.h"
#include "support/prompter.h"

namespace quenrift {

// A whole rescue run, as "Start Rescue" does it: the plan's checks and the
// survey, then the carving pass over the hits. The claim map lives only for
// the run. Returns the number of PDFs written, or nothing when a check of the
// plan failed (its message was shown through the prompter). A stage given
// runs after the carving pass inside the same run (the PDF check and rebuild).
// formats classify the sectors and carve the hits.
std::optional<uint32_t> RunRescue(SourceVolume& source, const ScanPlan& plan, HitList& hits,
                                  RunFlags& flags, RunObserver& observer, Prompter& prompter,
                                  FormatTable formats, PostCarveStage* stage = nullptr);

}  // namespace quenrift
