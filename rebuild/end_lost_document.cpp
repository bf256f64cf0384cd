#include "rebuild/end_lost_document.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "carvers/pdf_trailer.h"

namespace quenrift {
namespace {

constexpr std::string_view kEndobj = "endobj";
constexpr std::string_view kHeader = "%PDF-";
// What a page's dictionary holds, or an object stream that may hold one.
constexpr std::string_view kPageWords[] = {"/Page", "/ObjStm"};

// How far the reading goes on past the last object's end. Wider than most
// images a page holds; a page whose stream runs longer is lost with the rest.
constexpr int64_t kMostPastLastObject = int64_t{8} << 20;

// Where the last "endobj" in bytes from `from` on ends (with one end of line), if any.
std::optional<int64_t> LastObjectEnd(const std::vector<uint8_t>& bytes, size_t from) {
  const auto at = std::find_end(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), kEndobj.begin(),
                                kEndobj.end());
  if (at == bytes.end()) return std::nullopt;
  size_t end = static_cast<size_t>(at - bytes.begin()) + kEndobj.size();
  if (end < bytes.size() && bytes[end] == '\r') ++end;
  if (end < bytes.size() && bytes[end] == '\n') ++end;
  return static_cast<int64_t>(end);
}

bool MayHoldAPage(const std::vector<uint8_t>& bytes) {
  return std::any_of(std::begin(kPageWords), std::end(kPageWords), [&](std::string_view word) {
    return std::search(bytes.begin(), bytes.end(), word.begin(), word.end()) != bytes.end();
  });
}

void AddSector(std::vector<SectorRun>& runs, SectorNumber sector) {
  if (!runs.empty() && runs.back().last + 1 == sector) {
    runs.back().last = sector;
  } else {
    runs.push_back({sector, sector});
  }
}

}  // namespace

std::optional<EndLostDocument> ReadEndLostDocument(MediumReader& reader, const ClaimMap& claims,
                                                   const ClusterGrid& grid, int64_t header, int64_t end) {
  const int64_t sectorBytes = grid.bytesPerSector;
  end = std::min({end, reader.size(), header + kPdfLoadLimit});
  std::vector<uint8_t> bytes;
  std::vector<SectorNumber> sectors;  // where each sector read lies on the medium
  std::optional<int64_t> objectEnd;
  for (int64_t at = header; at < end;) {
    if (!ClusterIsFree(claims, grid, at, reader.size())) {
      at = grid.StartOf(at) + grid.unit;
      continue;
    }
    const std::vector<uint8_t> sector = reader.Read(at, std::min(sectorBytes, end - at));
    if (sector.empty()) break;
    if (at != header && std::string_view(reinterpret_cast<const char*>(sector.data()),
                                         std::min(sector.size(), kHeader.size())) == kHeader) {
      break;
    }
    // An "endobj" may straddle two sectors.
    const size_t from = bytes.size() >= kEndobj.size() ? bytes.size() - kEndobj.size() + 1 : 0;
    bytes.insert(bytes.end(), sector.begin(), sector.end());
    sectors.push_back(at / sectorBytes);
    if (const std::optional<int64_t> found = LastObjectEnd(bytes, from)) objectEnd = found;
    if (static_cast<int64_t>(bytes.size()) - objectEnd.value_or(0) > kMostPastLastObject) break;
    at += sectorBytes;
  }
  if (!objectEnd) return std::nullopt;
  bytes.resize(static_cast<size_t>(*objectEnd));
  if (!MayHoldAPage(bytes)) return std::nullopt;

  EndLostDocument document;
  document.bytes = std::move(bytes);
  const size_t kept = static_cast<size_t>((*objectEnd + sectorBytes - 1) / sectorBytes);
  for (size_t i = 0; i < kept; ++i) AddSector(document.runs, sectors[i]);
  return document;
}

}  // namespace quenrift
