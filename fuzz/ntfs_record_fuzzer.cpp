// The reading of the data an NTFS record holds itself, on any record: it
// ends, and what it gives lies within the record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "source/ntfs_resident_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quenrift;
  const std::optional<ResidentData> held = ReadResidentData(std::vector<uint8_t>(data, data + size));
  if (held) {
    Require(held->offset >= 0 && held->offset + static_cast<int64_t>(held->bytes.size()) <= static_cast<int64_t>(size),
            "the data lies within the record");
  }
  return 0;
}
