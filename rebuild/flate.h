#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// A zlib inflate that takes its input in pieces. zlib checks the Adler-32 of
// the whole stream when it reaches the end.
class StreamingInflater {
 public:
  // OverBudget: the stream inflated to more than the budget set, and was left there.
  enum class Status { NeedsMore, Ended, Failed, OverBudget };

  // keepOutput: collect what the stream inflates to (cross-reference and
  // object streams); otherwise it is only checked. Past outputLimit (0: none)
  // the stream fails, unless KeepPrefix was called.
  explicit StreamingInflater(bool keepOutput, size_t outputLimit = 0);
  ~StreamingInflater();
  StreamingInflater(const StreamingInflater&) = delete;
  StreamingInflater& operator=(const StreamingInflater&) = delete;

  // Feeds input. After Ended, consumed() says how much of all input fed so far
  // belonged to the stream; after Failed, it says where the fault showed.
  Status Feed(ByteView input);
  // Past outputLimit the output is no longer kept, and the stream goes on.
  void KeepPrefix() { prefixOnly_ = true; }
  // The stream stops with OverBudget once it inflated to more than bytes.
  void SetBudget(int64_t bytes) { budget_ = bytes; }
  int64_t produced() const { return produced_; }
  Status status() const { return status_; }
  int64_t consumed() const { return consumed_; }
  const std::vector<uint8_t>& output() const { return output_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  Status status_ = Status::NeedsMore;
  int64_t consumed_ = 0;
  bool keepOutput_;
  size_t outputLimit_;
  bool prefixOnly_ = false;
  int64_t budget_ = 0;
  int64_t produced_ = 0;
  size_t producedSincePoll_ = 0;  // inflated since a stop was last asked for
  std::vector<uint8_t> output_;
};

// Inflates one whole zlib stream. Ended only when the stream reached its end
// with a good Adler-32 within input.
struct InflateOutcome {
  bool ended = false;
  int64_t consumed = 0;  // where the stream ended, or where it failed
  std::vector<uint8_t> output;
};
InflateOutcome InflateWhole(ByteView input, bool keepOutput, size_t outputLimit = 0);

// Checks the Flate data of a stream at a cost bounded by its own size: zlib
// inflates it, checking the Adler-32, while the output stays within
// kInflatedPerStoredByte times the data (and at least keep bytes and
// kInflatedFloor); past that, only the syntax of the rest is followed, which
// costs per code read, not per byte produced. A stream that inflates so far
// (blank images, or a bomb) is then good when its syntax ends within the data
// with nothing but white space after it, though its Adler-32 was not checked. The first keep bytes of the output are
// kept; whole tells whether they are all of it.
struct FlateCheck {
  bool good = false;
  int64_t consumed = 0;  // where the data ended, or where it went wrong
  bool whole = false;
  std::vector<uint8_t> kept;
};
inline constexpr int64_t kInflatedPerStoredByte = 32;
inline constexpr int64_t kInflatedFloor = 64 << 10;
FlateCheck CheckFlate(ByteView data, size_t keep);

}  // namespace quenrift
