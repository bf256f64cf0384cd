/*
 * Rebuilds a deleted file from its recorded runs, with cheap tests before any reading. RunsHolding
 * trims the runs to the sectors the size needs, AnyClaimed rejects them if another file holds one
 * of those sectors, and only then does PlaceByRuns read the bytes and pass them to check. A
 * failure at any step gives nothing, never a partial file.
 */
#include "rebuild/run_list_placement.h"

#include <algorithm>

#include "engine/size_limit.h"

namespace quenrift {
namespace {

// The runs cut to the first bytes of the file; nothing when they hold fewer.
std::optional<std::vector<SectorRun>> RunsHolding(const std::vector<SectorRun>& runs, int64_t bytes,
                                                  int64_t bytesPerSector) {
  std::vector<SectorRun> holding;
  // Rounds up, so a partly filled last sector counts: 1000 bytes in sectors of 512 take 2.
  int64_t sectorsLeft = (bytes + bytesPerSector - 1) / bytesPerSector;
  for (const SectorRun& run : runs) {
    if (sectorsLeft == 0) break;
    // Both ends of a run belong to it, hence the + 1 here and the - 1 below.
    const int64_t taken = std::min(sectorsLeft, run.last - run.first + 1);
    holding.push_back({run.first, run.first + taken - 1});
    sectorsLeft -= taken;
  }
  if (sectorsLeft > 0) return std::nullopt;
  return holding;
}

bool AnyClaimed(const ClaimMap& claims, const std::vector<SectorRun>& runs) {
  return std::any_of(runs.begin(), runs.end(), [&](const SectorRun& run) {
    for (SectorNumber sector = run.first; sector <= run.last; ++sector) {
      if (claims.IsClaimed(sector)) return true;
    }
    return false;
  });
}

}  // namespace

std::optional<RebuildOutcome> PlaceByRuns(const DeletedName& entry, MediumReader& reader, const ClaimMap& claims,
                                          int64_t bytesPerSector,
                                          const std::function<PdfVerdict(ByteView)>& check) {
  // The size is the file system's word: bounded by what a carve follows and by the medium.
  if (entry.bytes <= 0 || entry.bytes > std::min(kLargestCarvedFile, reader.size())) return std::nullopt;
  const std::optional<std::vector<SectorRun>> runs = RunsHolding(entry.runs, entry.bytes, bytesPerSector);
  if (!runs || AnyClaimed(claims, *runs)) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(entry.bytes));
  for (const SectorRun& run : *runs) {
    // The last run is cut to the bytes still missing: 1000 bytes over two one-sector runs of 512
    // read 512, then 488.
    const int64_t length = std::min((run.last - run.first + 1) * bytesPerSector,
                                    entry.bytes - static_cast<int64_t>(bytes.size()));
    const std::vector<uint8_t> piece = reader.Read(run.first * bytesPerSector, length);
    // A short read would shift all later bytes, so it ends the attempt.
    if (static_cast<int64_t>(piece.size()) != length) return std::nullopt;
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  if (!check(bytes).intact) return std::nullopt;
  return RebuildOutcome{true, std::move(bytes), std::move(*runs), {}};
}

}  // namespace quenrift
