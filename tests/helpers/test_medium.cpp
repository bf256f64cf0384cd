/*
 * Builds an in-memory medium and the carving objects that work on it. The constructor opens the
 * bytes as a volume, sets the geometry by hand, then sizes the claim map from it and makes the run
 * last. Tests afterwards copy data in by sector, in one piece or around occupied sectors.
 */
#include "helpers/test_medium.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quenrift {

TestMedium::TestMedium(SectorNumber sectors, uint32_t sectorsPerCluster, uint32_t bytesPerSector)
    : TestMedium(std::vector<uint8_t>(static_cast<size_t>(sectors * bytesPerSector)), sectorsPerCluster,
                 bytesPerSector) {}

TestMedium::TestMedium(std::vector<uint8_t> bytes, uint32_t sectorsPerCluster, uint32_t bytesPerSector)
    : bytesPerSector_(bytesPerSector) {
  auto volume = std::make_unique<MemoryVolume>(std::move(bytes));
  // Kept before the move below hands the volume to source_, so that tests can still reach its
  // bytes.
  volume_ = volume.get();
  source_.OpenMedium(std::move(volume), "memory");
  // The medium has no boot sector: take the geometry the test asks for.
  source_.activeGeometry.bytesPerSector = bytesPerSector;
  source_.activeGeometry.sectorsPerCluster = sectorsPerCluster;
  source_.activeGeometry.alignOffset = 0;
  // Sectors count from 0 and a trailing partial sector is left out: 1300 bytes at 512 a sector
  // give 2 whole sectors, so the last is 1. The size comes from the volume because bytes has been
  // moved from.
  source_.activeGeometry.lastSector = static_cast<SectorNumber>(volume_->Bytes().size() / bytesPerSector) - 1;
  source_.detectedGeometry = source_.activeGeometry;
  claims_ = std::make_unique<ClaimMap>(source_.activeGeometry.lastSector);
  run_ = std::make_unique<CarvingRun>(CarvingRun{source_, *claims_, 0, observer_, "", 0});
}

void TestMedium::Place(SectorNumber sector, const std::vector<uint8_t>& data) {
  const size_t at = static_cast<size_t>(sector * bytesPerSector_);
  if (at + data.size() > bytes().size()) throw std::out_of_range("data does not fit on the medium");
  std::copy(data.begin(), data.end(), bytes().begin() + static_cast<std::ptrdiff_t>(at));
  // The copy goes straight into the volume's bytes, past source_, so its window has to be dropped.
  source_.InvalidateWindow();
}

// Cuts data into sector-sized pieces; a skipped sector uses up a number but no data. With 512-byte
// sectors, 1200 bytes from sector 5 skipping 6 land as 512 in 5, 512 in 7 and 176 in 8.
void TestMedium::PlaceAround(SectorNumber sector, const std::vector<uint8_t>& data,
                             const std::vector<SectorNumber>& skip) {
  size_t done = 0;
  while (done < data.size()) {
    if (std::find(skip.begin(), skip.end(), sector) == skip.end()) {
      const size_t piece = std::min<size_t>(bytesPerSector_, data.size() - done);
      std::vector<uint8_t> part(data.begin() + static_cast<std::ptrdiff_t>(done),
                                data.begin() + static_cast<std::ptrdiff_t>(done + piece));
      Place(sector, part);
      done += piece;
    }
    ++sector;
  }
}

std::vector<uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace quenrift
