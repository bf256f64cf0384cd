#include "engine/rescue_run.h"

namespace quenrift {
namespace {

// Kept for good, like the sectors of a file a carver followed: a carve leaps
// over them instead of testing them one by one.
void ClaimTakenSectors(CarvingRun& run, const std::vector<SectorRun>& taken) {
  for (const SectorRun& sectors : taken) {
    if (const std::optional<SectorRun> claimed = run.claims.ClaimRange(sectors.first, sectors.last)) {
      run.kept.Add(claimed->first, claimed->last);
    }
  }
}

}  // namespace

std::optional<uint32_t> RunRescue(SourceVolume& source, const ScanPlan& plan, HitList& hits,
                                  RunFlags& flags, RunObserver& observer, Prompter& prompter,
                                  FormatTable formats, PostCarveStage* stage) {
  std::optional<SurveyResult> survey = RunSurvey(source, plan, hits, flags, observer, prompter, formats);
  if (!survey) return std::nullopt;
  CarvingRun run{source, *survey->claims, survey->clusterAlignment, observer, survey->targetFolder, 0};
  run.existingFiles = plan.existingFiles;
  run.filesKept = plan.filesKept;
  ClaimTakenSectors(run, plan.takenSectors);
  return RunCarvingPass(run, hits, flags, formats, stage);
}

}  // namespace quenrift
