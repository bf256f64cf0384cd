#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/run_observer.h"

namespace quenrift {

// Counts the steps of the rebuild of many PDFs for the front ends. Every
// budget is set aside before the first step; a step spent moves from left
// to spent, and what a search leaves of its budget is given back. Nothing is
// added to what is left once steps are spent, so the share done never falls.
class RebuildMeter {
 public:
  explicit RebuildMeter(uint32_t pdfs) { status_.pdfs = pdfs; }

  // Only before the first step is spent.
  void SetAside(int64_t steps) { status_.stepsLeft += std::max<int64_t>(steps, 0); }
  void Spend(int64_t steps) {
    status_.stepsSpent += std::max<int64_t>(steps, 0);
    GiveBack(steps);
  }
  void GiveBack(int64_t steps) { status_.stepsLeft -= std::clamp<int64_t>(steps, 0, status_.stepsLeft); }
  // The PDF rebuilt from now on, counted from 1; its number never falls.
  void Rebuilding(uint32_t pdf) { status_.pdf = std::max(status_.pdf, std::min(pdf, status_.pdfs)); }
  void At(SectorNumber sector) { status_.sector = sector; }

  const RebuildStatus& status() const { return status_; }

 private:
  RebuildStatus status_;
};

}  // namespace quenrift
