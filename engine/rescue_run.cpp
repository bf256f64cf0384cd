#include "engine/rescue_run.h"

namespace quenrift {

std::optional<uint32_t> RunRescue(SourceVolume& source, const SurveySettings& settings, HitList& hits,
                                  RunFlags& flags, RunObserver& observer, Prompter& prompter,
                                  const CarverDispatch& carvers, PostCarveStage* stage) {
  std::optional<SurveyResult> survey = RunSurvey(source, settings, hits, flags, observer, prompter);
  if (!survey) return std::nullopt;
  CarvingRun run{source, *survey->claims, survey->clusterAlignment, observer, survey->targetFolder, 0};
  run.existingFiles = settings.existingFiles;
  run.readFaults = std::move(survey->readFaults);
  return RunCarvingPass(run, hits, flags, carvers, stage);
}

}  // namespace quenrift
