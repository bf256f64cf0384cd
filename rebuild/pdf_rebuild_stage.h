#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/post_carve_stage.h"
#include "rebuild/check_worker.h"
#include "rebuild/medium_reader.h"
#include "rebuild/object_index.h"
#include "rebuild/trailer_pairing.h"
#include "rebuild/pdf_check.h"
#include "rebuild/rebuild_meter.h"
#include "rebuild/search_budget.h"
#include "source/file_system_map.h"

namespace quenrift {

// Bounds of the rebuild of one PDF: the medium searched around its header
// (at least windowBytes, or windowFactor times the carved size, each way)
// and the steps its search may take.
struct RebuildLimits {
  int64_t windowBytes = int64_t{64} << 20;
  int64_t windowFactor = 8;
  int64_t steps = kDefaultRebuildSteps;
};

// The check of the written documents; tests put a failing one in its place.
using PdfChecker = std::function<PdfVerdict(ByteView)>;

// Writes a copy beside a PDF that stayed damaged, keeping what of it checks
// out; nothing when no copy was written. A layer above supplies it.
using PdfSalvager = std::function<std::optional<SalvagedCopy>(const CheckedPdf&, const CarvingRun&)>;
// Whether a salvage finds pages in a document.
using SalvageableTest = std::function<bool(ByteView)>;

// After the carving pass: checks every PDF the pass wrote and, when asked,
// rebuilds the damaged ones from their own cross-reference data. A rebuild
// that checks out replaces the damaged file under the same name (a new file
// renamed over it, only while that name still holds the carve) and its
// clusters are claimed; a PDF that stays damaged keeps the carve as written.
// A PDF whose end the pass found nowhere after its start (its end piece lies
// before it) is rebuilt as well, and written only when that checks out.
// The index of the medium is built only when some PDF is damaged. The check
// begins on a second thread as the pass writes each PDF.
// A fault while checking or rebuilding one PDF leaves it as carved, damaged
// with the reason, and the others go on. Once the run is stopped, the
// documents not yet checked are left unchecked.
class PdfRebuildStage final : public PostCarveStage {
 public:
  // Without a checker of its own, the stage checks with CheckPdf and the passwords given.
  explicit PdfRebuildStage(bool rebuild, RebuildLimits limits = {}, PdfChecker checker = {});
  void Carved(const CarvingRun& run) override;
  void Run(CarvingRun& run, RunFlags& flags) override;
  // From now on every PDF that stays damaged is given to salvager. With
  // salvageable, a start without an end that no rebuild makes whole is
  // written as far as it reads, damaged, when salvageable finds pages in it.
  void SalvageWith(PdfSalvager salvager, SalvageableTest salvageable = {}) {
    salvager_ = std::move(salvager);
    salvageable_ = std::move(salvageable);
  }
  // The passwords tried, after the empty one, on encrypted PDFs; before the run.
  void UsePasswords(PdfPasswords passwords) { passwords_ = std::move(passwords); }
  // The runs of deleted entries are the first place a damaged PDF that began
  // where one of them did is rebuilt from. A PDF that an entry's record holds
  // itself, which no carve can find, is written from there when it checks out.
  void UseDeletedEntries(const std::vector<DeletedName>& entries);

 private:
  std::vector<CheckedPdf> CheckAll(CarvingRun& run, RunFlags& flags);
  void RebuildDamaged(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked);
  // The part of the medium searched for a damaged PDF's pieces.
  std::pair<int64_t, int64_t> SearchWindow(const CheckedPdf& pdf, int64_t bytesPerSector, int64_t mediumSize) const;
  void RebuildInRounds(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked, const ObjectIndex& index,
                       MediumReader& reader, const PdfHeaders& headers, RebuildMeter& meter);
  // Rebuilds one damaged PDF within budget; true when the rebuild replaced
  // the carve and claimed its clusters. frontEnd is false once the run is
  // stopped. spent: the search ran out of its steps.
  bool RebuildOne(CarvingRun& run, CheckedPdf& pdf, const ObjectIndex& index, MediumReader& reader,
                  const PdfHeaders& headers, SectionCache& sections, const SearchBudget& budget,
                  const std::function<bool()>& frontEnd, bool& spent);
  // Writes each start without an end from firstStart on that no rebuild made
  // whole, as far as it reads, as a damaged PDF when pages of it can be
  // salvaged; otherwise such a start gives no file.
  void KeepEndLostDocuments(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked, size_t firstStart,
                            MediumReader& reader);
  void SalvageDamaged(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked);
  void WriteHeldPdfs(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked);

  bool rebuild_;
  RebuildLimits limits_;
  PdfChecker checker_;
  PdfSalvager salvager_;
  SalvageableTest salvageable_;
  PdfPasswords passwords_;
  std::map<SectorNumber, DeletedName> deletedEntries_;  // by first sector
  std::atomic<bool> stopping_{false};  // the run was stopped: checks not yet made are left unchecked
  CheckWorker checks_;
};

}  // namespace quenrift
