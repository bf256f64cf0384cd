// The syntax follower the rebuild's search leans on, on any bytes: it must
// never turn down a stream zlib inflates, must end where zlib ends, and must
// reach the same place whether the bytes come at once or in two parts. With
// predictor rows it must pass every stream zlib inflates to rows that are all
// led by filter types.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "rebuild/deflate_syntax.h"
#include "rebuild/flate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quenrift;
  // A copy of exactly size bytes on the heap, so a read past them is caught.
  const auto copy = std::make_unique<uint8_t[]>(size);
  if (size > 0) std::memcpy(copy.get(), data, size);
  const ByteView stream(copy.get(), size);
  DeflateSyntax::Place whole;
  const DeflateSyntax::Status status = DeflateSyntax::Run(whole, stream);
  const InflateOutcome inflated = InflateWhole(stream, true, size_t{1} << 22);
  if (inflated.ended) {
    Require(status == DeflateSyntax::Status::Ended, "a stream zlib inflates is followed to its end");
    Require(DeflateSyntax::EndByte(whole) == inflated.consumed, "the stream ends where zlib ends it");
  }
  if (status == DeflateSyntax::Status::Failed) Require(!inflated.ended, "what is turned down does not inflate");
  if (inflated.ended && size > 1) {
    const int64_t rowLength = 1 + data[size - 1] % 64;
    bool rowsWellLed = true;
    for (size_t at = 0; at < inflated.output.size(); at += static_cast<size_t>(rowLength)) {
      rowsWellLed = rowsWellLed && inflated.output[at] <= 4;
    }
    DeflateSyntax::Place rows;
    const DeflateSyntax::Status rowStatus = DeflateSyntax::Run(rows, stream, rowLength);
    if (rowsWellLed) Require(rowStatus == DeflateSyntax::Status::Ended, "rows led by filter types pass");
  }
  DeflateSyntax::Place stepwise;
  const size_t split = size > 0 ? data[0] % size : 0;
  if (DeflateSyntax::Run(stepwise, stream.first(split)) == DeflateSyntax::Status::NeedsMore) {
    Require(DeflateSyntax::Run(stepwise, stream) == status, "bytes in two parts give the same outcome");
    if (status != DeflateSyntax::Status::Failed) {
      Require(stepwise.bit == whole.bit && stepwise.produced == whole.produced, "and the same place");
    }
  }
  return 0;
}
