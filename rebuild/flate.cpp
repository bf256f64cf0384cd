#include "rebuild/flate.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>

#include "rebuild/stop_probe.h"

namespace quenrift {
namespace {

// A stream may inflate to gigabytes: a stop is asked for every so many bytes
// it produced (about a millisecond of inflating).
constexpr size_t kBytesBetweenStopPolls = size_t{1} << 20;

}  // namespace

struct StreamingInflater::State {
  z_stream stream{};
  bool open = false;
  ~State() {
    if (open) inflateEnd(&stream);
  }
};

StreamingInflater::StreamingInflater(bool keepOutput, size_t outputLimit)
    : state_(std::make_unique<State>()), keepOutput_(keepOutput), outputLimit_(outputLimit) {
  state_->open = inflateInit(&state_->stream) == Z_OK;
  if (!state_->open) status_ = Status::Failed;
}

StreamingInflater::~StreamingInflater() = default;

StreamingInflater::Status StreamingInflater::Feed(ByteView input) {
  if (status_ != Status::NeedsMore) return status_;
  std::array<uint8_t, 16384> scratch{};
  z_stream& stream = state_->stream;
  size_t offered = 0;
  while (offered < input.size() || stream.avail_in > 0) {
    if (stream.avail_in == 0) {
      const size_t piece = std::min<size_t>(input.size() - offered, std::numeric_limits<uInt>::max());
      stream.next_in = const_cast<Bytef*>(input.data() + offered);
      stream.avail_in = static_cast<uInt>(piece);
      offered += piece;
    }
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    const uInt before = stream.avail_in;
    const int result = inflate(&stream, Z_NO_FLUSH);
    consumed_ += before - stream.avail_in;
    const size_t produced = scratch.size() - stream.avail_out;
    producedSincePoll_ += produced;
    if (producedSincePoll_ >= kBytesBetweenStopPolls) {
      producedSincePoll_ = 0;
      StopProbe::Poll();
    }
    if (keepOutput_) {
      if (outputLimit_ != 0 && output_.size() + produced > outputLimit_) {
        status_ = Status::Failed;
        return status_;
      }
      output_.insert(output_.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(produced));
    }
    if (result == Z_STREAM_END) {
      stream.avail_in = 0;
      status_ = Status::Ended;
      return status_;
    }
    if (result != Z_OK && !(result == Z_BUF_ERROR && produced == 0 && stream.avail_in == 0)) {
      status_ = Status::Failed;
      return status_;
    }
    if (result == Z_BUF_ERROR) break;
  }
  return status_;
}

InflateOutcome InflateWhole(ByteView input, bool keepOutput, size_t outputLimit) {
  StreamingInflater inflater(keepOutput, outputLimit);
  InflateOutcome outcome;
  outcome.ended = inflater.Feed(input) == StreamingInflater::Status::Ended;
  outcome.consumed = inflater.consumed();
  if (keepOutput) outcome.output = inflater.output();
  return outcome;
}

}  // namespace quenrift
