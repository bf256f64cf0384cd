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
  enum class Status { NeedsMore, Ended, Failed };

  // keepOutput: collect what the stream inflates to (cross-reference and
  // object streams); otherwise it is only checked.
  explicit StreamingInflater(bool keepOutput, size_t outputLimit = 0);
  ~StreamingInflater();
  StreamingInflater(const StreamingInflater&) = delete;
  StreamingInflater& operator=(const StreamingInflater&) = delete;

  // Feeds input. After Ended, consumed() says how much of all input fed so far
  // belonged to the stream; after Failed, it says where the fault showed.
  Status Feed(ByteView input);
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

}  // namespace quenrift
