/*
 * Measures a stream by seeking to its end and back, and copies one stream to another in chunks of
 * up to 64 KiB.
 */
#include "support/stream.h"

#include <algorithm>
#include <vector>

namespace quenrift {
namespace {

constexpr int64_t kCopyChunk = 64 * 1024;

}  // namespace

int64_t TStream::GetSize64() {
  const int64_t remembered = GetPosition64();
  const int64_t size = Seek64(SeekOrigin::End, 0);
  SetPosition64(remembered);
  return size;
}

bool TStream::CopyFrom(TStream& source) { return source.WriteAllTo(*this); }

bool TStream::WriteAllTo(TStream& destination) {
  const int64_t size = GetSize64();
  // A failed seek arrives here as a negative size, which must not reach the unsigned chunk length.
  if (size < 0) return false;
  SetPosition64(0);
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(size, kCopyChunk)));
  for (int64_t left = size; left > 0;) {
    const int64_t count = std::min(left, kCopyChunk);
    // A short read ends the copy; chunks already written stay in the destination.
    if (Read(chunk.data(), count) != count) return false;
    if (destination.Write(chunk.data(), count) != count) return false;
    left -= count;
  }
  return true;
}

}  // namespace quenrift
