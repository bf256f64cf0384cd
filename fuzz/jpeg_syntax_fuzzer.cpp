// The JPEG syntax follower the PDF check leans on, on any bytes: it must
// blame a byte inside the data, give the same word on the same bytes, and
// keep passing an image whose stream pads it after its end; given the bytes
// in two pieces, the second from a copy of the place the first left, it must
// give the word it gives them whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "rebuild/jpeg_syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quenrift;
  // A copy of exactly size bytes on the heap, so a read past them is caught.
  const auto copy = std::make_unique<uint8_t[]>(size);
  if (size > 0) std::memcpy(copy.get(), data, size);
  const ByteView jpeg(copy.get(), size);
  const std::optional<size_t> bad = FirstBadJpegByte(jpeg);
  if (bad) Require(*bad <= size, "the byte blamed lies inside the data");
  Require(FirstBadJpegByte(jpeg) == bad, "the same bytes get the same word");
  const size_t split = size > 0 ? size * data[size / 2] / 256 : 0;
  JpegFollower first(size);
  const JpegFollower::Status head = first.Follow(jpeg.first(split), false);
  Require(first.Resumed() <= split, "a place to go on from lies inside the bytes given");
  if (head == JpegFollower::Status::NeedsMore) {
    JpegFollower resumed = first;
    Require((resumed.Follow(jpeg, true) == JpegFollower::Status::Bad) == bad.has_value(),
            "the bytes in two pieces get the word they get whole");
  } else if (head == JpegFollower::Status::Bad) {
    Require(bad.has_value(), "bytes turned down before their end are turned down whole");
  }
  if (!bad) {
    std::vector<uint8_t> padded(jpeg.begin(), jpeg.end());
    padded.insert(padded.end(), {'\r', '\n', 0});
    Require(!FirstBadJpegByte(padded), "padding after a passed image passes");
  }
  return 0;
}
