/*
 * Assembles a ZIP archive in memory from names and data, so that a test knows the offset of each
 * record. One pass over the members writes local headers and data to one buffer and the matching
 * directory entries to a second, which is appended once the last member is in place.
 */
#include "helpers/stored_zip.h"

#include <zlib.h>

#include "helpers/byte_writer.h"

namespace quenrift {

// Adds up the members before index, each taking a 30-byte fixed header, its name and its data:
// after one member with a 5-byte name and 10 data bytes, the next header lies at 45. An index
// equal to the member count gives the start of the central directory.
size_t StoredZipLocalHeaderAt(const std::vector<StoredZipMember>& members, size_t index) {
  size_t at = 0;
  for (size_t i = 0; i < index; ++i) at += 30 + members[i].name.size() + members[i].data.size();
  return at;
}

std::vector<uint8_t> BuildStoredZip(const std::vector<StoredZipMember>& members, const std::string& comment) {
  ByteWriter zip;
  ByteWriter directory;
  for (const StoredZipMember& member : members) {
    const uint32_t crc = static_cast<uint32_t>(crc32(0, member.data.data(), static_cast<uInt>(member.data.size())));
    const uint32_t size = static_cast<uint32_t>(member.data.size());
    // Read before the header is appended, since the directory entry must point at the header's
    // first byte.
    const uint32_t localHeaderAt = static_cast<uint32_t>(zip.size());
    zip.PutLe32(0x04034B50).PutLe16(10).PutLe16(0).PutLe16(0).PutLe32(0);  // version, flags, stored, time/date
    zip.PutLe32(crc).PutLe32(size).PutLe32(size).PutLe16(static_cast<uint16_t>(member.name.size())).PutLe16(0);
    zip.PutText(member.name).PutBytes(member.data);

    directory.PutLe32(0x02014B50).PutLe16(0x031E).PutLe16(10).PutLe16(0).PutLe16(0).PutLe32(0);
    directory.PutLe32(crc).PutLe32(size).PutLe32(size).PutLe16(static_cast<uint16_t>(member.name.size()));
    directory.PutLe16(0).PutLe16(0).PutLe16(0).PutLe16(0).PutLe32(0x81A40000).PutLe32(localHeaderAt);
    directory.PutText(member.name);
  }
  const uint32_t directoryAt = static_cast<uint32_t>(zip.size());
  const uint16_t count = static_cast<uint16_t>(members.size());
  zip.PutBytes(directory.bytes());
  zip.PutLe32(0x06054B50).PutLe16(0).PutLe16(0).PutLe16(count).PutLe16(count);
  zip.PutLe32(static_cast<uint32_t>(directory.size())).PutLe32(directoryAt);
  zip.PutLe16(static_cast<uint16_t>(comment.size())).PutText(comment);
  return zip.bytes();
}

}  // namespace quenrift
