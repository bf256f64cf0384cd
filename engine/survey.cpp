#include "engine/survey.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/alignment_vote.h"
#include "engine/classifier.h"
#include "engine/cluster_inference.h"
#include "engine/run_target.h"
#include "engine/size_limit.h"
#include "source/cluster_grid.h"
#include "source/scan_range.h"
#include "support/percent.h"

namespace quenrift {
namespace {

// The checks before anything is allocated, in the order the user meets them.
bool CheckPlan(SourceVolume& source, const ScanPlan& plan, Prompter& prompter) {
  if (!CheckRunTarget(source, plan.fileKindMask, plan.targetFolder, prompter)) return false;
  VolumeGeometry& geometry = source.activeGeometry;
  geometry.sectorsPerCluster = plan.sectorsPerCluster;
  geometry.alignOffset = plan.clusterOffset;
  if (CheckScanRange(plan.sectors, geometry.lastSector) != ScanRangeFault::None) {
    prompter.Show(Notice::ScanRangeInvalid, std::to_string(plan.sectors.first) + " to " +
                                                std::to_string(plan.sectors.last) + ", last sector " +
                                                std::to_string(geometry.lastSector));
    return false;
  }
  return true;
}

std::string WithTrailingSlash(const std::string& folder) {
  return folder.ends_with('/') ? folder : folder + "/";
}

// With a known alignment only the first sector of a cluster can start a file.
// The offset is taken modulo the cluster size: a cluster size from the list
// may be smaller than the one the offset was found for, and clusters then
// still begin at sectors with that remainder.
std::optional<ClusterGrid> FileStartGrid(const VolumeGeometry& geometry) {
  if (geometry.alignOffset == -1 || geometry.sectorsPerCluster <= 1) return std::nullopt;
  return GridOf(geometry, geometry.alignOffset);
}

// The bytes of one sector to classify: straight from the read window when
// the sector holds all the classifier reads, otherwise copied into buffer.
// Null past the medium's end; an unreadable sector reads as zeros.
const uint8_t* ReadSurveyedSector(SourceVolume& source, SectorNumber sector, uint8_t* buffer) {
  const int32_t bytesPerSector = static_cast<int32_t>(source.activeGeometry.bytesPerSector);
  const int64_t offset = sector * bytesPerSector;
  if (bytesPerSector >= static_cast<int32_t>(kClassifiedBytes)) {
    if (const uint8_t* held = source.PeekWindowed(bytesPerSector, offset)) return held;
  }
  return source.ReadWindowed(buffer, bytesPerSector, offset) == 0 ? buffer : nullptr;
}

}  // namespace

void SurveySectors(SourceVolume& source, SectorNumber first, SectorNumber last, HitList& hits, RunFlags& flags,
                   RunObserver& observer, FormatTable formats) {
  const SectorClassifier classifier(formats);
  const VolumeGeometry& geometry = source.activeGeometry;
  const std::optional<ClusterGrid> starts = FileStartGrid(geometry);
  // Sized from the sector size and never below what the classifier reads;
  // bytes past a short sector stay zero.
  std::vector<uint8_t> sector(std::max<size_t>(geometry.bytesPerSector, kClassifiedBytes), 0);
  const int64_t total = last - first + 1;
  uint32_t found = 0;
  uint8_t quietCount = 0;
  observer.Pump();
  flags.cancelRequested = false;
  // Only cluster starts are read: the walk goes from one to the next.
  SectorNumber current = first;
  while (starts && !starts->IsClusterStart(current)) ++current;
  const SectorNumber step = starts ? starts->SectorsPerCluster() : 1;
  const int64_t interval = SurveyCheckpointInterval(total);
  SectorNumber nextPoint = current + interval;
  for (; !flags.cancelRequested && current <= last; current += step) {
    if (current >= nextPoint) {
      observer.SurveyReached(SurveyPoint::OnTheWay, current, hits, source.readFaults());
      nextPoint = current + interval;
    }
    const uint8_t* bytes = ReadSurveyedSector(source, current, sector.data());
    if (bytes == nullptr) continue;
    const TypeCode code = classifier.Classify(bytes);
    if (code != kTypeNone) {
      hits.push_back({current, code});
      if (code == kTypePdf) ++found;
    } else if (++quietCount != 0) {
      // An 8-bit count: it wraps to 0, and reports, every 256th quiet sector.
      continue;
    }
    observer.SurveyProgress(current, Percent(current - first, total), found);
    observer.Pump();
  }
  observer.SurveyReached(current <= last ? SurveyPoint::Stopped : SurveyPoint::Done, std::min(current, last + 1), hits,
                         source.readFaults());
}

namespace {

// A medium with no file system left is carved one sector a cluster unless the
// file starts clearly keep to a larger layout.
void InferClusterLayoutWhenUnknown(VolumeGeometry& geometry, const HitList& hits, bool mayApply,
                                   RunObserver& observer) {
  if (geometry.fsKind != kFsOther) return;
  const std::optional<InferredClusters> layout = InferClusterLayout(hits, geometry.bytesPerSector);
  if (!layout) return;
  const bool apply = mayApply && geometry.sectorsPerCluster == 1;
  if (apply) {
    geometry.sectorsPerCluster = layout->sectorsPerCluster;
    // The vote then settles where clusters begin, as for a size the user chose.
    geometry.alignOffset = -1;
  }
  observer.ClusterLayoutInferred(*layout, apply);
}

// The claims a run can make: the scanned range, and past its end as far as a
// carve started in it may follow its file (the largest file a carver follows,
// then the rest of its last cluster). Carvers only read forward from a hit.
std::unique_ptr<ClaimMap> ClaimMapFor(SectorNumber first, SectorNumber last, const VolumeGeometry& geometry) {
  const int64_t reach = kLargestCarvedFile / geometry.bytesPerSector + 1 + geometry.sectorsPerCluster;
  return std::make_unique<ClaimMap>(first, std::min(geometry.lastSector, last + reach));
}

}  // namespace

std::optional<SurveyResult> RunSurvey(SourceVolume& source, const ScanPlan& plan, HitList& hits, RunFlags& flags,
                                      RunObserver& observer, Prompter& prompter, FormatTable formats) {
  if (!CheckPlan(source, plan, prompter)) return std::nullopt;

  SurveyResult result;
  result.targetFolder = WithTrailingSlash(plan.targetFolder);
  observer.SurveyBegins(source.sourceName());
  hits.clear();
  source.ForgetReadFaults();
  SectorNumber first = plan.sectors.first;
  if (plan.resumeFrom) {
    // Checked by the caller: the checkpoint lies in the range, its faults are sound.
    hits = plan.resumeFrom->hits;
    source.RememberReadFaults(ReadFaults::OfStretches(plan.resumeFrom->unreadable).value_or(ReadFaults{}));
    first = plan.resumeFrom->next;
  }
  SurveySectors(source, first, plan.sectors.last, hits, flags, observer, formats);
  // The walk dialog closes only with the flag set.
  flags.cancelRequested = true;
  observer.SurveyEnds();
  InferClusterLayoutWhenUnknown(source.activeGeometry, hits, plan.inferClusterLayout, observer);
  // Once the cluster size is settled: the last claim reaches to its cluster's end.
  result.claims = ClaimMapFor(plan.sectors.first, plan.sectors.last, source.activeGeometry);
  result.clusterAlignment = SettleClusterAlignment(source.activeGeometry, hits);
  return result;
}

}  // namespace quenrift
