/*
 * Keeps the medium as one byte array that Place writes into, until the first Context opens it as a
 * volume, indexes it and gathers the PDF headers. Later calls reuse that reader, index and header
 * list, so contexts for several PDFs on one medium cost a single indexing.
 */
#include "helpers/rebuild_medium.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "helpers/seeded_bytes.h"
#include "platform/memory_volume.h"
#include "rebuild/index_pass.h"

namespace quenrift {
namespace {

constexpr int64_t kSector = 512;

}  // namespace

RebuildMedium::RebuildMedium(SectorNumber sectors, uint32_t sectorsPerCluster)
    : unit_(kSector * sectorsPerCluster),
      bytes_(SeededBytes(static_cast<size_t>(sectors * kSector), 99)),
      claims_(sectors - 1) {}

void RebuildMedium::Place(SectorNumber sector, const std::vector<uint8_t>& bytes) {
  // Bytes placed now would be absent from the index, which is built only once.
  if (reader_) throw std::logic_error("the medium was indexed already");
  // A file may end exactly at the medium's end: on 64 sectors, 512 bytes at sector 63 reach byte
  // 32768 and still fit.
  if ((sector * kSector) + static_cast<int64_t>(bytes.size()) > static_cast<int64_t>(bytes_.size())) {
    throw std::out_of_range("placed past the medium's end");
  }
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + sector * kSector);
}

RebuildContext RebuildMedium::Context(SectorNumber headerSector) {
  const int64_t size = static_cast<int64_t>(bytes_.size());
  if (!reader_) {
    if (!source_.OpenMedium(std::make_unique<MemoryVolume>(bytes_), "medium").ok()) {
      throw std::runtime_error("the medium does not open");
    }
    reader_ = std::make_unique<MediumReader>(source_);
    BuildIndex(*reader_, {{0, size}}, index_, [](int64_t) { return true; });
    headers_.emplace(*reader_, std::vector<int64_t>{}, index_.HeadersIn(0, size));
  }
  return RebuildContext{index_, *reader_, ClusterGrid{unit_, 0, kSector}, headerSector * kSector, 0, size,
                        *headers_, sections_, claims_};
}

int64_t LastTrailerOf(const std::vector<uint8_t>& pdf, SectorNumber sector) {
  const std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  // A keyword 900 bytes into a PDF at sector 10 lies at 5120 + 900 = 6020. The PDF must contain
  // the keyword.
  return sector * kSector + static_cast<int64_t>(text.rfind("startxref"));
}

}  // namespace quenrift
