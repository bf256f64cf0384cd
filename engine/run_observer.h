#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cluster_inference.h"
#include "engine/hit_list.h"
#include "engine/pdf_damage.h"
#include "engine/pdf_encryption.h"
#include "engine/pdf_signature_state.h"
#include "engine/survey_checkpoint.h"
#include "source/sector_run.h"
#include "source/volume_geometry.h"

namespace quenrift {

class ReadFaults;

// What the check after the carving pass found for a written PDF; Unchecked
// when the run was stopped before its check.
enum class PdfState { Intact, Rebuilt, Damaged, Unchecked };

// A stretch of file bytes, from first to last inclusive.
struct ByteRange {
  int64_t first = 0;
  int64_t last = 0;
  bool operator==(const ByteRange&) const = default;
};

// A copy written beside a PDF that stayed damaged, holding the pages that
// checked out; pagesTotal when the document's page tree still told it.
struct SalvagedCopy {
  std::string path;
  int64_t pages = 0;
  std::optional<int64_t> pagesTotal;
};

// A written PDF once checked: its final sector runs and, when it stayed
// damaged, the file ranges that could not be placed.
struct CheckedPdf {
  std::string path;
  SectorNumber firstSector = 0;
  int64_t bytes = 0;
  PdfState state = PdfState::Damaged;
  std::vector<SectorRun> runs;
  std::vector<ByteRange> holes;
  std::string reason;  // why a damaged PDF could not be checked or rebuilt, when a fault rather than the check says so
  std::optional<SalvagedCopy> salvaged{};
  PdfDamage damage{};  // what the check of the carve found wrong first
  PdfEncryption encryption = PdfEncryption::None;
  PdfSignatureState signature = PdfSignatureState::None;  // of the file as written
  // The sectors of the carve the medium could not give: zeros in the file.
  std::vector<SectorRun> unreadable{};
};

struct PdfStateCounts {
  uint32_t intact = 0;
  uint32_t rebuilt = 0;
  uint32_t damaged = 0;
  uint32_t unchecked = 0;
  uint32_t salvaged = 0;  // damaged PDFs with a salvaged copy beside them
  bool operator==(const PdfStateCounts&) const = default;
};

// How far the rebuild of the damaged PDFs has come, in steps of work: the
// reading of the medium around them and their searches count alike. Steps
// left are what remains of the budgets set aside at the start; a search
// that ends short of its budget gives the rest back. So the share done and
// the PDF number only grow, on any machine at any load.
struct RebuildStatus {
  uint32_t pdf = 0;   // the PDF being rebuilt, from 1; 0 while the medium is read
  uint32_t pdfs = 0;  // the damaged PDFs and the starts without an end tried
  int64_t stepsSpent = 0;
  int64_t stepsLeft = 0;
  SectorNumber sector = 0;  // where the reading or the PDF being rebuilt is
  double ShareDone() const {
    const int64_t all = stepsSpent + stepsLeft;
    return all > 0 ? static_cast<double>(stepsSpent) / static_cast<double>(all) : 0.0;
  }
  bool operator==(const RebuildStatus&) const = default;
};

// What the long loops of a rescue run tell the front end, at fixed points.
// The window turns these into dialog labels and pumps its event queue in
// Pump(); the command line draws a progress line; tests record the calls.
// Every progress call is followed by one Pump() from the engine.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // Survey (the walk dialog).
  virtual void SurveyBegins(const std::string& /*sourceName*/) {}
  virtual void SurveyProgress(SectorNumber /*current*/, const std::string& /*percent*/, uint32_t /*found*/) {}
  virtual void SurveyEnds() {}
  // The survey's state at fixed points of its work, and where it ended:
  // next is the first sector not yet classified, every hit lies before it.
  virtual void SurveyReached(SurveyPoint /*point*/, SectorNumber /*next*/, const HitList& /*hits*/,
                             const ReadFaults& /*faults*/) {}
  // The cluster layout the file starts point to on a medium of unknown file
  // system; applied when the run took it rather than the one set.
  virtual void ClusterLayoutInferred(const InferredClusters& /*layout*/, bool /*applied*/) {}

  // Carving pass (the recovery dialog).
  virtual void CarvingBegins(const std::string& /*sourceName*/) {}
  // After each hit of a walk. sector is the hit's stored sector in the first
  // walk and -1 in the second, which leaves the sector label alone.
  virtual void CarvingProgress(uint32_t /*rescued*/, int /*percent*/, SectorNumber /*sector*/) {}
  // Inside a carver: the next sector it will take.
  virtual void CarverProgress(SectorNumber /*nextSector*/) {}
  virtual void PdfWritten(const std::string& /*path*/, SectorNumber /*firstSector*/, int64_t /*bytes*/,
                          const std::vector<SectorRun>& /*runs*/) {}
  // reason: why it could not be written (the system's words).
  virtual void PdfWriteFailed(const std::string& /*path*/, const std::string& /*reason*/) {}
  // The check of the written PDFs after the carving pass, and the rebuild of
  // damaged ones. Progress comes per PDF and, inside a rebuild, as sectors read.
  virtual void CheckBegins(uint32_t /*pdfs*/) {}
  virtual void CheckProgress(uint32_t /*done*/, uint32_t /*pdfs*/, SectorNumber /*sector*/) {}
  virtual void PdfChecked(const CheckedPdf& /*pdf*/) {}
  // The rebuild of the PDFs the check found damaged, a phase of its own after
  // the check of them all: first the medium around them is read once for
  // their objects, then they are rebuilt one by one. pdfs: the damaged ones
  // and the starts without an end that are tried.
  virtual void RebuildBegins(uint32_t /*pdfs*/) {}
  virtual void RebuildProgress(const RebuildStatus& /*status*/) {}
  virtual void RebuildEnds(uint32_t /*rebuilt*/) {}
  virtual void CheckEnds(const PdfStateCounts& /*counts*/) {}
  // The sectors the run could not read, told once just before it ends.
  virtual void SourceReadFaults(const ReadFaults& /*faults*/) {}
  virtual void RunEnds(uint32_t /*rescuedCount*/) {}

  // Lets the front end handle its input (Cancel, Pause, Stop) between steps.
  virtual void Pump() {}
};

}  // namespace quenrift
