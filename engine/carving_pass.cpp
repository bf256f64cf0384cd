/*
 * Runs the carvers over the hits in two walks, each from the last hit to the first, so that later
 * files have claimed their sectors before an earlier one runs forward and steps over them. The
 * format table decides which carver a type code gets and in which walk. After both walks the
 * optional stage runs, then the observer gets the read faults and the final count.
 */
#include "engine/carving_pass.h"

#include "engine/pdf_stream_start.h"
#include "engine/type_codes.h"
#include "platform/sleep.h"

namespace quenrift {
namespace {

// With 200 hits, index 199 gives 0 and index 0 gives 100. hits is never zero here, since Walk
// visits nothing in an empty list.
int PercentDone(size_t hits, int64_t index) {
  return static_cast<int>((static_cast<int64_t>(hits) - index) * 100 / static_cast<int64_t>(hits));
}

void DispatchFirstWalk(CarvingRun& run, HitRecord& hit, FormatTable formats) {
  if (hit.typeCode == kTypeFatDirectory) {
    ClaimDirectoryCluster(run, hit);
    return;
  }
  const FileKind* kind = FindKind(formats, hit.typeCode);
  if (kind == nullptr) return;
  // A file inside a PDF's stream is the PDF's: carved alone, it would take
  // the PDF's sectors from it.
  if (StartsInsidePdfStream(run.source, hit.sector)) return;
  if (kind->carver != nullptr && kind->walk == CarvingWalk::First) {
    kind->carver(run, hit.sector * run.geometry().bytesPerSector);
  }
}

void DispatchSecondWalk(CarvingRun& run, const HitRecord& hit, FormatTable formats) {
  const FileKind* kind = FindKind(formats, hit.typeCode);
  if (kind != nullptr && kind->carver != nullptr && kind->walk == CarvingWalk::Second &&
      !StartsInsidePdfStream(run.source, hit.sector)) {
    kind->carver(run, hit.sector * run.geometry().bytesPerSector);
  }
}

// One walk over the hits, last to first. A pause spins, then starts the walk
// again at the last hit; files carved already are passed over by their claims.
template <typename Visit>
void Walk(CarvingRun& run, HitList& hits, RunFlags& flags, Visit visit) {
  run.observer.Pump();
  int64_t i = static_cast<int64_t>(hits.size()) - 1;
  while (i >= 0) {
    // Ends this walk only. While the flag stays at stop, the second walk returns before its first
    // visit, yet the stage and the closing reports still follow.
    if (flags.recoveryControl == kRecoveryStop) return;
    if (flags.recoveryControl == kRecoveryPause) {
      SleepMilliseconds(1);
      run.observer.Pump();
      i = static_cast<int64_t>(hits.size()) - 1;
      continue;
    }
    visit(hits[static_cast<size_t>(i)], PercentDone(hits.size(), i));
    run.observer.Pump();
    --i;
  }
}

}  // namespace

void ClaimDirectoryCluster(CarvingRun& run, HitRecord& hit) {
  const ClusterGrid grid = run.grid();
  const SectorNumber first = hit.sector;
  // The hit sector is claimed before the test: it may start a cluster itself, and the loop would
  // otherwise end at once. With clusters of 4 and a hit at 8, sectors 8 to 11 are claimed.
  do {
    run.claims.SetClaim(hit.sector);
    ++hit.sector;
  } while (!grid.IsClusterStart(hit.sector) && hit.sector <= run.geometry().lastSector);
  run.kept.Add(first, hit.sector - 1);
  run.deadEnds.ForgetUpTo(hit.sector - 1);
}

uint32_t RunCarvingPass(CarvingRun& run, HitList& hits, RunFlags& flags, FormatTable formats,
                        PostCarveStage* stage) {
  run.observer.CarvingBegins(run.source.sourceName());
  // Clears a stop left in the flags, which would end both walks at once.
  flags.recoveryControl = kRecoveryRun;
  run.rescuedCount = 0;

  Walk(run, hits, flags, [&](HitRecord& hit, int percent) {
    DispatchFirstWalk(run, hit, formats);
    // Called after every hit of the first walk, even one that carved nothing.
    if (stage != nullptr) stage->Carved(run);
    run.observer.CarvingProgress(run.rescuedCount, percent, hit.sector);
  });
  Walk(run, hits, flags, [&](HitRecord& hit, int percent) {
    DispatchSecondWalk(run, hit, formats);
    run.observer.CarvingProgress(run.rescuedCount, percent, -1);
  });
  if (stage != nullptr) stage->Run(run, flags);
  // Taken after the stage, so that faults met by its reads are reported too.
  ReadFaults faults = run.source.readFaults();
  faults.endedAt = run.source.endedAt();
  run.observer.SourceReadFaults(faults);
  run.observer.RunEnds(run.rescuedCount);
  return run.rescuedCount;
}

}  // namespace quenrift
