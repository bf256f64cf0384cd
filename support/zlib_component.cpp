/*
 * Compresses or inflates a whole buffer through one shared loop. Each TZLB method chooses a first
 * output size, starts a zlib stream and passes the matching step and end functions to RunStarted,
 * which has RunToEnd pump the data and then ends the stream. zlib errors are thrown as the
 * exception type given by the template argument. The output stream is assigned only after all this
 * has succeeded, so a failed call leaves the earlier result in place.
 */
#include "support/zlib_component.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace quenrift {
namespace {

constexpr size_t kCompressGrowth = 1024;
constexpr size_t kDecompressGrowth = 32768;
constexpr size_t kSmallestDecompressEstimate = 32768;

using ZlibStep = int (*)(z_streamp, int);
using ZlibEnd = int (*)(z_streamp);

int ZlibLevel(TCompressionLevel level) {
  switch (level) {
    case TCompressionLevel::clNone:
      return Z_NO_COMPRESSION;
    case TCompressionLevel::clFastest:
      return Z_BEST_SPEED;
    case TCompressionLevel::clMax:
      return Z_BEST_COMPRESSION;
    case TCompressionLevel::clNormal:
      break;
  }
  return Z_DEFAULT_COMPRESSION;
}

// 1 and 256 give 256, 257 gives 512, and 0 stays 0.
size_t RoundUpTo256(size_t length) { return (length + 255) / 256 * 256; }

// zlib counts in unsigned 32 bits; larger areas are handed over in pieces.
uInt Piece(size_t length) { return static_cast<uInt>(std::min<size_t>(length, std::numeric_limits<uInt>::max())); }

template <typename Error>
void Check(int result) {
  if (result < 0) throw Error(result);
}

// Ends a started zlib stream on every way out; Finish reports the end's result.
class StartedStream {
 public:
  // Create this only after the init call succeeded; it keeps a reference, so the z_stream must
  // outlive it.
  StartedStream(z_stream& stream, ZlibEnd end) : stream_(stream), end_(end) {}
  StartedStream(const StartedStream&) = delete;
  StartedStream& operator=(const StartedStream&) = delete;
  ~StartedStream() {
    if (end_ != nullptr) end_(&stream_);
  }
  // Clears end_ before the call, so the destructor can't end the stream a second time.
  int Finish() { return std::exchange(end_, nullptr)(&stream_); }

 private:
  z_stream& stream_;
  ZlibEnd end_;
};

// Runs a started stream over the whole input until zlib reports the end of
// the stream, growing the output by growth bytes whenever zlib fills it.
template <typename Error>
std::vector<uint8_t> RunToEnd(z_stream& stream, ZlibStep step, const uint8_t* input, size_t length, size_t estimate,
                              size_t growth) {
  std::vector<uint8_t> output(estimate);
  size_t produced = 0;
  size_t handedOver = 0;
  for (;;) {
    // Also covers an output that starts empty, as when compressing 0 bytes with no estimate: zlib
    // needs room before it can make progress.
    if (produced == output.size()) output.resize(output.size() + growth);
    stream.next_out = output.data() + produced;
    stream.avail_out = Piece(output.size() - produced);
    // The next piece is set only when zlib has used up the last one; setting it earlier would drop
    // unread input.
    if (stream.avail_in == 0 && handedOver < length) {
      stream.next_in = const_cast<Bytef*>(input + handedOver);
      stream.avail_in = Piece(length - handedOver);
      handedOver += stream.avail_in;
    }
    const bool allHandedOver = handedOver == length;
    const uInt room = stream.avail_out;
    // Z_FINISH has to wait for the last piece, or deflate would close the stream before the rest
    // of the input came.
    const int result = step(&stream, allHandedOver ? Z_FINISH : Z_NO_FLUSH);
    produced += room - stream.avail_out;
    if (result == Z_STREAM_END) break;
    // Z_BUF_ERROR may just mean that the output is full, so the loop goes on and enlarges it.
    // Other codes end the run, among them the positive Z_NEED_DICT, which Check would let pass.
    if (result != Z_OK && result != Z_BUF_ERROR) throw Error(result);
    // Out of input with output room to spare: the stream was cut short and
    // no further call could make progress.
    if (allHandedOver && stream.avail_in == 0 && stream.avail_out > 0) throw Error(Z_BUF_ERROR);
  }
  output.resize(produced);
  return output;
}

template <typename Error>
std::vector<uint8_t> RunStarted(z_stream& stream, ZlibStep step, ZlibEnd end, const void* input, size_t length,
                                size_t estimate, size_t growth) {
  StartedStream started(stream, end);
  std::vector<uint8_t> output =
      RunToEnd<Error>(stream, step, static_cast<const uint8_t*>(input), length, estimate, growth);
  // Reached only after a complete run; if RunToEnd throws, the destructor ends the stream and its
  // result is dropped.
  Check<Error>(started.Finish());
  return output;
}

}  // namespace

EZlibError::EZlibError(int zlibCode) : std::runtime_error(zError(zlibCode)), zlibCode_(zlibCode) {}

void TZLB::CompressToStream(const void* input, size_t length, size_t estimate) {
  if (estimate == 0) estimate = RoundUpTo256(length);
  z_stream stream{};
  Check<ECompressionError>(deflateInit(&stream, ZlibLevel(compressLevel_)));
  output_ = TStrMemoryStream(
      RunStarted<ECompressionError>(stream, deflate, deflateEnd, input, length, estimate, kCompressGrowth));
}

void TZLB::DecompressToStream(const void* input, size_t length, size_t estimate) {
  // A 1000-byte input starts with 32768 bytes of output, a 100000-byte one with 100096.
  if (estimate == 0) estimate = std::max(RoundUpTo256(length), kSmallestDecompressEstimate);
  z_stream stream{};
  Check<EDecompressionError>(inflateInit(&stream));
  output_ = TStrMemoryStream(
      RunStarted<EDecompressionError>(stream, inflate, inflateEnd, input, length, estimate, kDecompressGrowth));
}

}  // namespace quenrift
