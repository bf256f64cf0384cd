#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quenrift {

// A small NTFS file's data, which its record holds in place of a run list.
struct ResidentData {
  int64_t offset = 0;  // where it begins within the record
  std::vector<uint8_t> bytes;
};

// The unnamed data attribute of a record as read from the medium, when the
// record holds it itself. On the medium the last two bytes of every 512 of a
// record stand in its update array; they are put back first, and a record
// whose sectors do not all carry the array's number was torn and gives nothing.
std::optional<ResidentData> ReadResidentData(std::vector<uint8_t> record);

}  // namespace quenrift
