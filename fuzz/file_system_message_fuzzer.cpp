// The file-system reading's message on any bytes, as the process that read
// the file system may send them: decoding reads within them and reserves no
// more than they could fill, and a message it takes is exactly what its
// reading encodes to.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "source/file_system_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quenrift;
  const std::span<const uint8_t> message(data, size);
  const std::optional<FileSystemReading> reading = DecodeFileSystemReading(message);
  if (!reading) return 0;
  const std::vector<uint8_t> again = EncodeFileSystemReading(*reading);
  Require(std::equal(again.begin(), again.end(), message.begin(), message.end()),
          "a message taken is what its reading encodes to");
  return 0;
}
