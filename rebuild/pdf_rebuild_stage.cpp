#include "rebuild/pdf_rebuild_stage.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <unordered_set>

#include "carvers/pdf.h"
#include "engine/unreadable_bytes.h"
#include "platform/posix_volume.h"
#include "platform/sleep.h"
#include "rebuild/end_lost_document.h"
#include "rebuild/index_pass.h"
#include "rebuild/pdf_check.h"
#include "rebuild/pdf_rebuilder.h"
#include "rebuild/run_list_placement.h"
#include "rebuild/stop_probe.h"
#include "support/file_streams.h"

namespace quenrift {
namespace {

// Rounds of rebuilds: the first, and one more for what the first settles.
constexpr int kRounds = 2;

// Bytes of the medium read for the index per step of the rebuild's progress:
// as many as a search decodes or checks in one of its steps.
constexpr int64_t kBytesReadPerStep = 16;

// Spins while the run is paused; false once it is stopped.
bool Proceed(CarvingRun& run, const RunFlags& flags) {
  while (flags.recoveryControl == kRecoveryPause) {
    SleepMilliseconds(1);
    run.observer.Pump();
  }
  return flags.recoveryControl != kRecoveryStop;
}

// Why a PDF stays as carved when a fault rather than the check decided it.
std::string FaultReason(const char* during, const std::exception& fault) {
  const bool memory = dynamic_cast<const std::bad_alloc*>(&fault) != nullptr;
  return std::string(memory ? "memory ran out during the " : "a fault ended the ") + during +
         (memory ? "" : std::string(": ") + fault.what());
}

// Checks one written PDF, or leaves it unchecked once stopped tells that the
// run was stopped. A fault of this one file (its memory running out included)
// leaves it damaged with the reason, and the run goes on.
CheckedPdf CheckWritten(const WrittenPdfFile& written, const PdfChecker& checker, const std::function<bool()>& stopped) {
  CheckedPdf checked{written.path, written.firstSector, written.bytes, PdfState::Damaged, written.runs, {}, {}};
  checked.unreadable = written.unreadable;
  const ByteRange whole{0, std::max<int64_t>(written.bytes - 1, 0)};
  try {
    const StopProbe probe(stopped);
    StopProbe::Poll();  // a stopped run begins no check
    TStrMemoryStream stream;
    if (!LoadFileToStream(stream, written.path)) {
      checked.holes = {whole};
      return checked;
    }
    const std::vector<uint8_t>& bytes = stream.Bytes();
    PdfVerdict verdict = checker(bytes);
    checked.encryption = verdict.encryption;
    checked.signature = verdict.signature;
    if ((verdict.intact || verdict.StructureOnly()) && written.laterRevisionCut) {
      // The revision it holds checks out, but it is not the one last saved.
      verdict.intact = false;
      verdict.firstBad = static_cast<int64_t>(bytes.size());
      verdict.damage = {PdfDamageKind::RevisionCut};
    }
    if (verdict.intact) {
      checked.state = PdfState::Intact;
    } else if (verdict.StructureOnly()) {
      // Sound as far as it could be read: neither intact nor damaged.
      checked.state = PdfState::Unchecked;
    } else {
      checked.holes = {{verdict.firstBad, std::max<int64_t>(static_cast<int64_t>(bytes.size()) - 1, verdict.firstBad)}};
      checked.damage = verdict.damage;
    }
  } catch (const RunStopped&) {
    checked.state = PdfState::Unchecked;
  } catch (const std::exception& fault) {
    checked.state = PdfState::Damaged;
    checked.holes = {whole};
    checked.reason = FaultReason("check", fault);
  }
  return checked;
}

// Zeros stand in a PDF where the medium gave nothing, and no check can tell
// them from the bytes that were lost (text in an unfiltered stream reads on
// either way): a checked PDF that holds some is damaged, with its zeros as
// holes when the check found nothing else.
void MarkUnreadable(CheckedPdf& pdf, int64_t bytesPerSector) {
  if (pdf.unreadable.empty() || pdf.state == PdfState::Unchecked) return;
  if (pdf.state == PdfState::Intact) {
    pdf.state = PdfState::Damaged;
    pdf.holes = UnreadableBytes(pdf.unreadable, pdf.runs, bytesPerSector, pdf.bytes);
  }
  if (pdf.reason.empty()) pdf.reason = UnreadableReason(pdf.unreadable);
}

// The record of the file the carving pass created under path: the only file
// a rebuild may replace. Null when the pass wrote none there.
WrittenPdfFile* CarvedFile(CarvingRun& run, const std::string& path) {
  const auto carve = std::find_if(run.written.begin(), run.written.end(),
                                  [&](const WrittenPdfFile& written) { return written.path == path; });
  return carve != run.written.end() ? &*carve : nullptr;
}

// Sets or clears every sector of the clusters the runs touch.
void MarkClusters(CarvingRun& run, const std::vector<SectorRun>& runs, bool claim) {
  const ClusterGrid grid = run.grid();
  for (const SectorRun& sectors : runs) {
    const SectorNumber first = grid.ClusterStartOf(sectors.first);
    const SectorNumber last =
        std::min<SectorNumber>(grid.ClusterStartOf(sectors.last) + grid.SectorsPerCluster() - 1, run.geometry().lastSector);
    for (SectorNumber s = std::max<SectorNumber>(first, 0); s <= last; ++s) {
      if (claim) {
        run.claims.SetClaim(s);
      } else {
        run.claims.ClearClaim(s);
      }
    }
  }
}

// Starts without an end rebuilt at most, or as many as the pass wrote PDFs
// when that is more: a medium strewn with bare headers costs the stage no more
// than as many damaged PDFs would.
constexpr size_t kStartsWithoutEndTried = 64;

// The starts without an end whose first sector no file has taken, each once,
// first sector first, as many as are tried.
std::vector<SectorNumber> StartsWithoutEnd(const CarvingRun& run) {
  std::vector<SectorNumber> starts = run.pdfStartsWithoutEnd;
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::erase_if(starts, [&](SectorNumber first) { return run.claims.IsClaimed(first); });
  starts.resize(std::min(starts.size(), std::max(kStartsWithoutEndTried, run.written.size())));
  return starts;
}

}  // namespace

PdfRebuildStage::PdfRebuildStage(bool rebuild, RebuildLimits limits, PdfChecker checker)
    : rebuild_(rebuild),
      limits_(limits),
      checker_(checker ? std::move(checker)
                       : PdfChecker([this](ByteView bytes) { return CheckPdf(bytes, passwords_); })),
      checks_([this](const WrittenPdfFile& written) {
        return CheckWritten(written, checker_, [this] { return stopping_.load(); });
      }) {}

void PdfRebuildStage::UseDeletedEntries(const std::vector<DeletedName>& entries) {
  for (const DeletedName& entry : entries) deletedEntries_.emplace(entry.firstSector, entry);
}

void PdfRebuildStage::Carved(const CarvingRun& run) {
  for (size_t i = checks_.added(); i < run.written.size(); ++i) checks_.Add(run.written[i]);
}

std::vector<CheckedPdf> PdfRebuildStage::CheckAll(CarvingRun& run, RunFlags& flags) {
  if (flags.recoveryControl == kRecoveryStop) stopping_ = true;
  Carved(run);
  const uint32_t count = static_cast<uint32_t>(run.written.size());
  run.observer.CheckBegins(count);
  // A check running on this thread hears of a stop through the front end; one
  // on the worker, through stopping_. After a stop, what is left is marked
  // unchecked at once.
  const StopProbe frontEnd([&] {
    run.observer.Pump();
    if (flags.recoveryControl == kRecoveryStop) stopping_ = true;
    return stopping_.load();
  });
  while (!checks_.AllChecked()) {
    if (flags.recoveryControl == kRecoveryStop) stopping_ = true;
    const bool paused = !stopping_ && flags.recoveryControl == kRecoveryPause;
    checks_.Hold(paused);
    if (paused) {
      SleepMilliseconds(1);
    } else {
      const size_t done = checks_.Help();
      const SectorNumber reached = run.written[done > 0 ? done - 1 : 0].firstSector;
      run.observer.CheckProgress(static_cast<uint32_t>(done), count, reached);
    }
    run.observer.Pump();
  }
  // Checks the worker finished while the pass carved leave the loop nothing
  // to tell; the front ends still hear that every PDF is checked.
  if (count > 0) {
    run.observer.CheckProgress(count, count, run.written.back().firstSector);
    run.observer.Pump();
  }
  return checks_.Take();
}

void PdfRebuildStage::Run(CarvingRun& run, RunFlags& flags) {
  std::vector<CheckedPdf> checked = CheckAll(run, flags);
  for (CheckedPdf& pdf : checked) MarkUnreadable(pdf, run.geometry().bytesPerSector);
  auto anyDamaged = [&] {
    return std::any_of(checked.begin(), checked.end(),
                       [](const CheckedPdf& pdf) { return pdf.state == PdfState::Damaged; });
  };
  const bool startsWithoutEnd = !run.pdfStartsWithoutEnd.empty();
  if (rebuild_ && (anyDamaged() || startsWithoutEnd) && Proceed(run, flags)) RebuildDamaged(run, flags, checked);
  if (salvager_ && anyDamaged()) SalvageDamaged(run, flags, checked);
  WriteHeldPdfs(run, flags, checked);

  PdfStateCounts counts;
  for (const CheckedPdf& pdf : checked) {
    ++(pdf.state == PdfState::Intact      ? counts.intact
       : pdf.state == PdfState::Rebuilt   ? counts.rebuilt
       : pdf.state == PdfState::Unchecked ? counts.unchecked
                                          : counts.damaged);
    if (pdf.salvaged) ++counts.salvaged;
    run.observer.PdfChecked(pdf);
  }
  run.observer.CheckEnds(counts);
}

std::pair<int64_t, int64_t> PdfRebuildStage::SearchWindow(const CheckedPdf& pdf, int64_t bytesPerSector,
                                                          int64_t mediumSize) const {
  const int64_t header = pdf.firstSector * bytesPerSector;
  const int64_t reach = std::max(limits_.windowBytes, limits_.windowFactor * pdf.bytes);
  // A medium no wider than the window's span is searched whole: a file
  // system that reaches its volume's end hands clusters out again from its
  // start. On a larger one the window stays centred on the header, cut short
  // by the medium's ends: widened there, it gave the search more candidates
  // and lost documents that the centred window brings back.
  if (mediumSize <= 2 * reach) return {0, mediumSize};
  return {std::max<int64_t>(0, header - reach), std::min(mediumSize, header + reach)};
}

bool PdfRebuildStage::RebuildOne(CarvingRun& run, CheckedPdf& pdf, const ObjectIndex& index, MediumReader& reader,
                                 const PdfHeaders& headers, SectionCache& sections, const SearchBudget& budget,
                                 const std::function<bool()>& frontEnd, bool& spent) {
  const int64_t bytesPerSector = run.geometry().bytesPerSector;
  const int64_t header = pdf.firstSector * bytesPerSector;
  const auto [first, last] = SearchWindow(pdf, bytesPerSector, reader.size());
  RebuildContext context{index, reader, run.grid(), header, first, last, headers, sections, run.claims, &passwords_};
  RebuildOutcome outcome;
  try {
    // A stop abandons a stream being inflated as well as the search.
    const StopProbe probe([&] { return !frontEnd(); });
    const auto entry = deletedEntries_.find(pdf.firstSector);
    std::optional<RebuildOutcome> placed;
    if (entry != deletedEntries_.end()) {
      placed = PlaceByRuns(entry->second, reader, run.claims, bytesPerSector, checker_);
    }
    outcome = placed ? std::move(*placed) : RebuildPdf(context, budget);
  } catch (const RunStopped&) {
    spent = true;
    return false;
  } catch (const std::exception& fault) {
    // The carve stays as it is; the other PDFs are still rebuilt.
    pdf.reason = FaultReason("rebuild", fault);
    spent = true;
    return false;
  }
  spent = budget.Spent();
  // A document whose later revision was cut is rebuilt only into a longer
  // one: its own earlier revision checks out too, and is what the carve has.
  if (pdf.damage.kind == PdfDamageKind::RevisionCut && outcome.rebuilt &&
      static_cast<int64_t>(outcome.bytes.size()) <= pdf.bytes) {
    outcome = RebuildOutcome{};
    outcome.holes = pdf.holes;
  }
  // A rebuild that checks out with zeros where the medium gave nothing may
  // still lack bytes, as the carve did.
  if (outcome.rebuilt && !run.source.readFaults().Within(outcome.runs).empty()) outcome.rebuilt = false;
  if (!outcome.rebuilt) {
    if (!outcome.holes.empty()) pdf.holes = outcome.holes;
    return false;
  }
  TStrMemoryStream document(std::move(outcome.bytes));
  WrittenPdfFile* carve = CarvedFile(run, pdf.path);
  if (carve == nullptr) {
    // The carve wrote nothing for this start: the rebuild is its first file.
    if (!WriteRescuedPdf(run, header, document, outcome.runs)) return false;
  } else {
    const SavedFile saved = ReplaceOwnFile(document, pdf.path, carve->identity);
    if (!saved) {
      // The carve stays, damaged; its entry says why the rebuild did not replace it.
      pdf.reason = "the rebuilt file could not be written: " + SystemErrorText(saved.error);
      run.observer.PdfWriteFailed(pdf.path, SystemErrorText(saved.error));
      return false;
    }
    carve->identity = saved.identity;
  }
  pdf.state = PdfState::Rebuilt;
  pdf.reason.clear();
  pdf.bytes = static_cast<int64_t>(document.Bytes().size());
  pdf.runs = outcome.runs;
  pdf.holes.clear();
  pdf.unreadable.clear();
  MarkClusters(run, pdf.runs, true);
  return true;
}

void PdfRebuildStage::RebuildDamaged(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked) {
  const int64_t bytesPerSector = run.geometry().bytesPerSector;
  MediumReader reader(run.source);
  // A damaged carve took clusters that may hold another PDF's pieces.
  std::vector<std::pair<int64_t, int64_t>> windows;
  for (const CheckedPdf& pdf : checked) {
    if (pdf.state != PdfState::Damaged) continue;
    MarkClusters(run, pdf.runs, false);
    windows.push_back(SearchWindow(pdf, bytesPerSector, reader.size()));
  }
  // PDFs whose end the carve found nowhere after their start are rebuilt too
  // (their end may lie before them), and kept only when that checks out.
  const size_t written = checked.size();
  for (const SectorNumber first : StartsWithoutEnd(run)) {
    checked.push_back({run.targetFolder + PdfFileName(first * bytesPerSector), first, 0, PdfState::Damaged, {}, {}, {}});
    windows.push_back(SearchWindow(checked.back(), bytesPerSector, reader.size()));
  }
  const uint32_t pdfs = static_cast<uint32_t>(windows.size());
  RebuildMeter meter(pdfs);
  // Each search may take its steps in every round.
  meter.SetAside(int64_t{pdfs} * kRounds * limits_.steps);
  run.observer.RebuildBegins(pdfs);
  try {
    ObjectIndex index;
    const std::vector<std::pair<int64_t, int64_t>> ranges = MergeRanges(windows, reader.size());
    int64_t toRead = 0;
    for (const auto& [first, last] : ranges) toRead += last - first;
    meter.SetAside(toRead / kBytesReadPerStep);
    // The ranges are read in order: those passed count whole.
    size_t passed = 0;
    int64_t readBefore = 0;
    int64_t readSteps = 0;
    const bool indexed = BuildIndex(reader, ranges, index, [&](int64_t reached) {
      while (passed < ranges.size() && ranges[passed].second <= reached) {
        readBefore += ranges[passed].second - ranges[passed].first;
        ++passed;
      }
      const int64_t inRange = passed < ranges.size() ? std::max<int64_t>(0, reached - ranges[passed].first) : 0;
      const int64_t steps = (readBefore + inRange) / kBytesReadPerStep;
      meter.Spend(steps - readSteps);
      readSteps = std::max(readSteps, steps);
      meter.At(reached / bytesPerSector);
      run.observer.RebuildProgress(meter.status());
      run.observer.Pump();
      return Proceed(run, flags);
    });
    meter.GiveBack(toRead / kBytesReadPerStep - readSteps);
    if (indexed) {
      std::vector<int64_t> written;
      for (const CheckedPdf& pdf : checked) written.push_back(pdf.firstSector * bytesPerSector);
      const PdfHeaders headers(reader, std::move(written), index.HeadersIn(0, reader.size()));
      RebuildInRounds(run, flags, checked, index, reader, headers, meter);
    }
    if (salvager_ && salvageable_) KeepEndLostDocuments(run, flags, checked, written, reader);
  } catch (const std::exception& fault) {
    // Without the index no PDF can be rebuilt: each stays as carved.
    for (CheckedPdf& pdf : checked) {
      if (pdf.state == PdfState::Damaged && pdf.reason.empty()) pdf.reason = FaultReason("rebuild", fault);
    }
  }
  checked.erase(std::remove_if(checked.begin() + static_cast<std::ptrdiff_t>(written), checked.end(),
                               [](const CheckedPdf& pdf) { return pdf.state != PdfState::Rebuilt && pdf.bytes == 0; }),
                checked.end());
  for (const CheckedPdf& pdf : checked) {
    if (pdf.state == PdfState::Damaged) MarkClusters(run, pdf.runs, true);
  }
  run.observer.RebuildEnds(static_cast<uint32_t>(
      std::count_if(checked.begin(), checked.end(), [](const CheckedPdf& pdf) { return pdf.state == PdfState::Rebuilt; })));
}

void PdfRebuildStage::KeepEndLostDocuments(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked,
                                           size_t firstStart, MediumReader& reader) {
  const int64_t bytesPerSector = run.geometry().bytesPerSector;
  for (size_t i = firstStart; i < checked.size() && Proceed(run, flags); ++i) {
    CheckedPdf& pdf = checked[i];
    if (pdf.state != PdfState::Damaged) continue;
    const int64_t header = pdf.firstSector * bytesPerSector;
    const int64_t windowEnd = SearchWindow(pdf, bytesPerSector, reader.size()).second;
    std::optional<EndLostDocument> document = ReadEndLostDocument(reader, run.claims, run.grid(), header, windowEnd);
    if (!document) continue;
    const PdfVerdict verdict = checker_(document->bytes);
    if (verdict.intact || !salvageable_(document->bytes)) continue;  // a whole one would have been found by its end
    TStrMemoryStream bytes(std::move(document->bytes));
    if (!WriteRescuedPdf(run, header, bytes, document->runs)) continue;
    pdf.bytes = static_cast<int64_t>(bytes.Bytes().size());
    pdf.runs = document->runs;
    pdf.damage = verdict.damage;
    MarkClusters(run, pdf.runs, true);
  }
}

void PdfRebuildStage::SalvageDamaged(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked) {
  const uint32_t count = static_cast<uint32_t>(checked.size());
  uint32_t done = 0;
  for (CheckedPdf& pdf : checked) {
    ++done;
    if (pdf.state != PdfState::Damaged) continue;
    if (!Proceed(run, flags)) break;
    try {
      pdf.salvaged = salvager_(pdf, run);
    } catch (const std::exception&) {
      // The damaged carve stays, as without a salvage.
      pdf.salvaged.reset();
    }
    run.observer.CheckProgress(done, count, pdf.firstSector);
    run.observer.Pump();
  }
}

void PdfRebuildStage::WriteHeldPdfs(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked) {
  const int64_t bytesPerSector = run.geometry().bytesPerSector;
  // A carve that began in the same sector keeps the name.
  std::unordered_set<SectorNumber> written;
  for (const CheckedPdf& pdf : checked) written.insert(pdf.firstSector);
  for (const auto& held : deletedEntries_) {
    const DeletedName& entry = held.second;
    const SectorNumber firstSector = entry.firstSector;
    if (entry.heldData.empty() || written.count(firstSector) != 0) continue;
    if (!Proceed(run, flags)) break;
    try {
      if (!checker_(entry.heldData).intact) continue;
    } catch (const std::exception&) {
      // Left unwritten, as a PDF that does not check out; the others go on.
      continue;
    }
    TStrMemoryStream document(std::vector<uint8_t>(entry.heldData));
    if (!WriteRescuedPdf(run, firstSector * bytesPerSector, document, entry.runs)) continue;
    const WrittenPdfFile& file = run.written.back();
    checked.push_back({file.path, firstSector, file.bytes, PdfState::Intact, file.runs, {}, {}});
  }
}

void PdfRebuildStage::RebuildInRounds(CarvingRun& run, RunFlags& flags, std::vector<CheckedPdf>& checked,
                                      const ObjectIndex& index, MediumReader& reader, const PdfHeaders& headers,
                                      RebuildMeter& meter) {
  SectionCache sections;
  std::vector<CheckedPdf*> pending;
  for (CheckedPdf& pdf : checked) {
    if (pdf.state == PdfState::Damaged) pending.push_back(&pdf);
  }
  // A rebuild that checks out claims its clusters, which can settle another
  // PDF whose search found two answers; those decided within their steps are
  // tried once more while the rounds still claim something new.
  for (int round = 0; round < kRounds && !pending.empty() && Proceed(run, flags); ++round) {
    // The budgets of the rounds after this one that a PDF will not take.
    const int64_t laterRounds = int64_t{kRounds - 1 - round} * limits_.steps;
    std::vector<CheckedPdf*> undecided;
    bool claimed = false;
    for (size_t i = 0; i < pending.size(); ++i) {
      CheckedPdf& pdf = *pending[i];
      if (!Proceed(run, flags)) break;
      meter.Rebuilding(static_cast<uint32_t>(i + 1));
      meter.At(pdf.firstSector);
      const SearchBudget* searching = nullptr;
      int64_t counted = 0;
      const auto count = [&] {
        meter.Spend(searching->Taken() - counted);
        counted = std::max(counted, searching->Taken());
      };
      const std::function<bool()> frontEnd = [&] {
        count();
        run.observer.RebuildProgress(meter.status());
        run.observer.Pump();
        return Proceed(run, flags);
      };
      const SearchBudget budget(limits_.steps, frontEnd);
      searching = &budget;
      bool spent = false;
      claimed |= RebuildOne(run, pdf, index, reader, headers, sections, budget, frontEnd, spent);
      count();
      meter.GiveBack(limits_.steps - counted);
      if (pdf.state == PdfState::Damaged && !spent) {
        undecided.push_back(&pdf);
      } else {
        meter.GiveBack(laterRounds);
      }
      run.observer.RebuildProgress(meter.status());
      run.observer.Pump();
    }
    if (!claimed) {
      meter.GiveBack(static_cast<int64_t>(undecided.size()) * laterRounds);
      break;
    }
    pending = std::move(undecided);
  }
}

}  // namespace quenrift
