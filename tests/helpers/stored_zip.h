#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenrift {

struct StoredZipMember {
  std::string name;
  std::vector<uint8_t> data;
};

// A ZIP archive of stored members laid out as zip writes one: each local file
// header followed by its data, then the central directory, then the end of
// central directory record with its comment. No extra fields, no data
// descriptors, so a test can place every record at the byte it needs.
std::vector<uint8_t> BuildStoredZip(const std::vector<StoredZipMember>& members, const std::string& comment = "");

// Where the local file header of member index lies in BuildStoredZip's output.
size_t StoredZipLocalHeaderAt(const std::vector<StoredZipMember>& members, size_t index);

}  // namespace quenrift
