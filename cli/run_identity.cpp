#include "cli/run_identity.h"

#include <algorithm>
#include <span>
#include <vector>

#include "cli/run_record.h"
#include "support/sha256.h"

namespace quenrift {
namespace {

constexpr int64_t kEdgeBytes = int64_t{1} << 20;
constexpr int32_t kReadBytes = 65536;

void AddBytes(Sha256& digest, SourceVolume& source, int64_t first, int64_t end) {
  std::vector<uint8_t> buffer(kReadBytes);
  for (int64_t offset = first; offset < end; offset += kReadBytes) {
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(kReadBytes, end - offset));
    // Bytes the medium does not give read as zeros, the same on every run.
    std::fill(buffer.begin(), buffer.end(), 0);
    source.ReadWindowed(buffer.data(), count, offset);
    digest.Add(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(count)));
  }
}

}  // namespace

std::string SourceEdgesDigest(SourceVolume& source) {
  const int64_t size = source.activeGeometry.SourceBytes();
  Sha256 digest;
  AddBytes(digest, source, 0, std::min(size, kEdgeBytes));
  AddBytes(digest, source, std::max<int64_t>(0, size - kEdgeBytes), size);
  // Read again by the run itself, which counts its own faults.
  source.ForgetReadFaults();
  return digest.HexDigest();
}

std::string OutputOptionsKey(const RescueOptions& options) {
  std::string text;
  for (const auto& [name, value] : OptionsAsGiven(options)) {
    // Whether earlier files were replaced changes none of this run's.
    if (name != "overwrite") text += name + "=" + value + "\n";
  }
  if (options.noSalvage) text += "noSalvage\n";
  for (const std::string& password : options.passwords) text += "password=" + Sha256HexOfText(password) + "\n";
  return Sha256HexOfText(text);
}

}  // namespace quenrift
