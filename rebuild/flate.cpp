/*
 * Inflates zlib streams piece by piece and judges whether Flate data is intact at a bounded cost.
 * Feed runs zlib into a fixed scratch buffer, keeps or drops each round's output, and updates the
 * counters that the callers read afterwards. InflateWhole is a single Feed; CheckFlate first sets
 * a prefix and a budget, and turns to DeflateSyntax once the budget is exceeded. A status other
 * than NeedsMore is final.
 */
#include "rebuild/flate.h"

#include <zlib.h>

#include <algorithm>

#include <array>
#include <cstring>
#include <limits>

#include "rebuild/deflate_syntax.h"
#include "rebuild/stop_probe.h"

namespace quenrift {
namespace {

// A stream may inflate to gigabytes: a stop is asked for every so many bytes
// it produced (about a millisecond of inflating).
constexpr size_t kBytesBetweenStopPolls = size_t{1} << 20;

}  // namespace

struct StreamingInflater::State {
  // Zeroed because inflateInit reads the allocator fields, where null selects zlib's own.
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
      // zlib counts input in uInt, which can be narrower than size_t, so very large input goes in
      // over several rounds.
      const size_t piece = std::min<size_t>(input.size() - offered, std::numeric_limits<uInt>::max());
      stream.next_in = const_cast<Bytef*>(input.data() + offered);
      stream.avail_in = static_cast<uInt>(piece);
      offered += piece;
    }
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    const uInt before = stream.avail_in;
    const int result = inflate(&stream, Z_NO_FLUSH);
    // Counted before any return below, so consumed() holds for each outcome.
    consumed_ += before - stream.avail_in;
    const size_t produced = scratch.size() - stream.avail_out;
    produced_ += static_cast<int64_t>(produced);
    producedSincePoll_ += produced;
    if (producedSincePoll_ >= kBytesBetweenStopPolls) {
      producedSincePoll_ = 0;
      StopProbe::Poll();
    }
    if (keepOutput_) {
      size_t kept = produced;
      if (outputLimit_ != 0 && output_.size() + produced > outputLimit_) {
        if (!prefixOnly_) {
          status_ = Status::Failed;
          return status_;
        }
        // With a limit of 100000 and 98304 bytes held, a full round of 16384 adds only 1696; later
        // rounds add none.
        kept = outputLimit_ - output_.size();
      }
      output_.insert(output_.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    // A budget of 0 means none. A stream that ends in the very round that passes the budget still
    // counts as Ended, its checksum having been checked.
    if (budget_ != 0 && produced_ > budget_ && result != Z_STREAM_END) {
      status_ = Status::OverBudget;
      return status_;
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

FlateCheck CheckFlate(ByteView data, size_t keep) {
  StreamingInflater inflater(keep > 0, keep);
  inflater.KeepPrefix();
  const int64_t size = static_cast<int64_t>(data.size());
  // With keep 0, 1000 bytes of data get the floor of 65536 and 10000 bytes get 320000. The budget
  // is never below keep, so going over it means the kept bytes are not the whole output.
  inflater.SetBudget(std::max({static_cast<int64_t>(keep), kInflatedFloor, kInflatedPerStoredByte * size}));
  FlateCheck check;
  const StreamingInflater::Status status = inflater.Feed(data);
  check.kept = inflater.output();
  if (status != StreamingInflater::Status::OverBudget) {
    check.good = status == StreamingInflater::Status::Ended;
    check.whole = check.good && inflater.produced() <= static_cast<int64_t>(keep);
    check.consumed = inflater.consumed();
    return check;
  }
  DeflateSyntax::Place place;
  // Walks all of data with a new place, not from where zlib stopped.
  const DeflateSyntax::Status syntax = DeflateSyntax::Run(place, data);
  const int64_t end = DeflateSyntax::EndByte(place);
  // With no checksum to go by, nothing but white space may follow the end.
  if (syntax == DeflateSyntax::Status::Ended && end <= size &&
      std::all_of(data.begin() + end, data.end(), IsPdfWhiteSpace)) {
    check.good = true;
    check.consumed = end;
  } else {
    // The place counts bits: a failure at bit 8005 is reported as byte 1000.
    check.consumed = std::min(syntax == DeflateSyntax::Status::Failed ? place.bit / 8 : size, size);
  }
  return check;
}

}  // namespace quenrift
