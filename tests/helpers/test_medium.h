#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/carve_candidate.h"
#include "engine/carving_run.h"
#include "engine/claim_map.h"
#include "engine/run_observer.h"
#include "platform/memory_volume.h"
#include "source/source_volume.h"

namespace quenrift {

// An observer that remembers what it was told.
class RecordingObserver : public RunObserver {
 public:
  void CarverProgress(SectorNumber nextSector) override { carverProgress.push_back(nextSector); }
  void PdfWritten(const std::string& path, SectorNumber, int64_t, const std::vector<SectorRun>& runs) override {
    written.push_back(path);
    lastRuns = runs;
  }
  void PdfWriteFailed(const std::string& path, const std::string&) override { writeFailed.push_back(path); }
  void Pump() override { ++pumps; }

  std::vector<SectorNumber> carverProgress;
  std::vector<std::string> written;
  std::vector<std::string> writeFailed;
  std::vector<SectorRun> lastRuns;
  int pumps = 0;
};

// A medium of whole sectors in memory, opened as the source, with a claim map
// and a carving run over it: the fixture for carver tests. Bytes are written
// before run() is first used.
class TestMedium {
 public:
  explicit TestMedium(SectorNumber sectors, uint32_t sectorsPerCluster = 1, uint32_t bytesPerSector = 512);
  TestMedium(std::vector<uint8_t> bytes, uint32_t sectorsPerCluster = 1, uint32_t bytesPerSector = 512);

  std::vector<uint8_t>& bytes() { return volume_->Bytes(); }
  MemoryVolume& volume() { return *volume_; }
  SourceVolume& source() { return source_; }
  ClaimMap& claims() { return *claims_; }
  RecordingObserver& observer() { return observer_; }
  CarvingRun& run() { return *run_; }

  // Copies data to the medium starting at the given sector.
  void Place(SectorNumber sector, const std::vector<uint8_t>& data);
  // Copies data into the free sectors from the given one on, stepping over
  // those listed, the way a fragmented file lies on a disk.
  void PlaceAround(SectorNumber sector, const std::vector<uint8_t>& data, const std::vector<SectorNumber>& skip);

 private:
  MemoryVolume* volume_ = nullptr;  // owned by source_
  SourceVolume source_;
  std::unique_ptr<ClaimMap> claims_;
  RecordingObserver observer_;
  std::unique_ptr<CarvingRun> run_;
  uint32_t bytesPerSector_;
};

std::vector<uint8_t> BytesOf(const std::string& text);

}  // namespace quenrift
