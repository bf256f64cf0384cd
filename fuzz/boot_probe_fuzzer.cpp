// The boot-sector probe on any first sector, and the whole open of a medium
// made of the input: a recognised boot sector yields a geometry the engine can
// read with, anything else leaves the geometry untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/memory_volume.h"
#include "source/boot_probe.h"
#include "source/source_volume.h"

namespace {

using namespace quenrift;

void ProbeFirstSector(const uint8_t* data, size_t size) {
  constexpr size_t kProbedBytes = 512;
  const auto sector = std::make_unique<uint8_t[]>(kProbedBytes);
  std::memset(sector.get(), 0, kProbedBytes);
  std::memcpy(sector.get(), data, std::min(size, kProbedBytes));

  const VolumeGeometry untouched;
  VolumeGeometry detected;
  if (!ProbeBootSectorBytes(sector.get(), detected)) {
    Require(detected == untouched, "a refused sector leaves the geometry alone");
    return;
  }
  const uint32_t bytesPerSector = detected.bytesPerSector;
  Require(bytesPerSector >= 512 && (bytesPerSector & (bytesPerSector - 1)) == 0, "a power-of-two sector size");
  Require(detected.sectorsPerCluster >= 1, "a cluster of at least one sector");
  Require(detected.alignOffset >= 0 && static_cast<uint32_t>(detected.alignOffset) < detected.sectorsPerCluster,
          "the alignment lies inside a cluster");
  Require(detected.fsKind == kFsFat || detected.fsKind == kFsFat32 || detected.fsKind == kFsNtfs ||
              detected.fsKind == kFsExfat,
          "a file system");
}

void OpenAsMedium(const uint8_t* data, size_t size) {
  SourceVolume source;
  const OpenOutcome outcome =
      source.OpenMedium(std::make_unique<MemoryVolume>(std::vector<uint8_t>(data, data + size)), "fuzz");
  if (!outcome.ok()) {
    Require(!source.IsOpen(), "a refused medium is not open");
    return;
  }
  const VolumeGeometry& geometry = source.activeGeometry;
  Require(geometry.bytesPerSector <= kMaxBytesPerSector, "a sector fits the engine's buffers");
  // A partial last sector is read as if padded with zeros, and counts.
  Require(geometry.SourceBytes() >= static_cast<int64_t>(size), "every byte of the medium");
  Require(geometry.SourceBytes() < static_cast<int64_t>(size) + geometry.bytesPerSector, "one padded sector at most");
  if (geometry.lastSector < 0) return;
  // The last sector is delivered whole, padded, the byte after it not at all.
  std::vector<uint8_t> sector(geometry.bytesPerSector);
  const int64_t last = geometry.lastSector * geometry.bytesPerSector;
  const int32_t count = static_cast<int32_t>(geometry.bytesPerSector);
  Require(source.ReadWindowed(sector.data(), count, last) == 0, "the last sector can be read");
  const size_t own = std::min(sector.size(), size - static_cast<size_t>(last));
  Require(std::memcmp(sector.data(), data + last, own) == 0, "the last sector's own bytes");
  Require(std::all_of(sector.begin() + static_cast<std::ptrdiff_t>(own), sector.end(), [](uint8_t b) { return b == 0; }),
          "zeros past the medium's end");
  Require(source.ReadWindowed(sector.data(), count, last + count) == count, "nothing past the last sector");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProbeFirstSector(data, size);
  OpenAsMedium(data, size);
  return 0;
}
