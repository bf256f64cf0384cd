/*
 * Edits an NTFS image held in memory, working directly on its on-disk structures. The constructor
 * reads the file and takes the cluster size, the place of the master file table and the record
 * size from the boot sector; the other methods count on these. ReversePieces and Delete find a
 * file's record through RecordOf, and undo the sector protection around any change that may touch
 * the last two bytes of a sector. Nothing reaches the image file until Save is called.
 */
#include "helpers/ntfs_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "helpers/put_le.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr uint32_t kDataAttribute = 0x80;
constexpr uint32_t kEndOfAttributes = 0xFFFFFFFF;
// A file whose record lies beyond the first 256 is not found.
constexpr int64_t kRecordsSearched = 256;

// Each char becomes one UTF-16 unit with a high byte of zero, so names must be plain ASCII.
std::vector<uint8_t> Utf16(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (const char letter : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(letter), 0});
  return bytes;
}

// A record's last two bytes of every sector stand in its update array while
// it is on the medium: Unprotect puts the real bytes back, Protect swaps them out again.
void Unprotect(uint8_t* record, int64_t length) {
  // The array's first entry is the check value that stands at every sector end; the saved bytes
  // follow it, which is why sectors count from 1. In a 1024-byte record entry 1 belongs at 510 and
  // entry 2 at 1022.
  const uint8_t* array = record + ReadLe16(record + 4);
  for (int64_t sector = 1; sector * 512 <= length; ++sector)
    std::memcpy(record + sector * 512 - 2, array + 2 * sector, 2);
}
void Protect(uint8_t* record, int64_t length) {
  uint8_t* array = record + ReadLe16(record + 4);
  for (int64_t sector = 1; sector * 512 <= length; ++sector) {
    // The real bytes must be saved before the check value overwrites them.
    std::memcpy(array + 2 * sector, record + sector * 512 - 2, 2);
    std::memcpy(record + sector * 512 - 2, array, 2);
  }
}

// Appends a run to a mapping-pairs list: its length and its start relative to
// the previous run's, each in as few little-endian bytes as hold it signed.
void AppendRun(std::vector<uint8_t>& pairs, int64_t length, int64_t delta) {
  // Counts bytes with room for the sign: 127 fits in one, but 128 needs two, since 0x80 alone
  // would read as -128. A run of length 200 at delta -300 becomes 22 C8 00 D4 FE, the first byte
  // holding both byte counts.
  const auto bytesOf = [](int64_t value) {
    int count = 1;
    while (count < 8 && (value < -(int64_t{1} << (8 * count - 1)) || value >= (int64_t{1} << (8 * count - 1)))) ++count;
    return count;
  };
  const int lengthBytes = bytesOf(length);
  const int deltaBytes = bytesOf(delta);
  pairs.push_back(static_cast<uint8_t>(lengthBytes | (deltaBytes << 4)));
  for (int i = 0; i < lengthBytes; ++i) pairs.push_back(static_cast<uint8_t>(length >> (8 * i)));
  for (int i = 0; i < deltaBytes; ++i) pairs.push_back(static_cast<uint8_t>(static_cast<uint64_t>(delta) >> (8 * i)));
}

}  // namespace

NtfsEditor::NtfsEditor(const ScratchDir& dir, std::string image)
    : dir_(dir), name_(std::move(image)), image_(dir.ReadFile(name_)) {
  clusterBytes_ = int64_t{ReadLe16(image_.data() + 11)} * image_[13];
  mftOffset_ = static_cast<int64_t>(ReadLe64(image_.data() + 48)) * clusterBytes_;
  const auto perRecord = static_cast<int8_t>(image_[64]);
  // A negative value is a power of two in bytes, a positive one a number of clusters: -10 gives
  // records of 1024 bytes.
  recordBytes_ = perRecord < 0 ? int64_t{1} << -perRecord : perRecord * clusterBytes_;
}

// Looks for the name's UTF-16 bytes anywhere in a record, and the first hit wins. The name must
// therefore not occur in an earlier record, not even as part of a longer name. Returns the
// record's offset in the image, or -1 after reporting a test failure.
int64_t NtfsEditor::RecordOf(const std::string& name) const {
  const std::vector<uint8_t> wanted = Utf16(name);
  for (int64_t record = 0; record < kRecordsSearched; ++record) {
    const auto begin = image_.begin() + mftOffset_ + record * recordBytes_;
    if (std::search(begin, begin + recordBytes_, wanted.begin(), wanted.end()) != begin + recordBytes_) {
      return mftOffset_ + record * recordBytes_;
    }
  }
  ADD_FAILURE() << "no record names " << name;
  return -1;
}

void NtfsEditor::ReversePieces(const std::string& name, int64_t pieces) {
  const int64_t record = RecordOf(name);
  ASSERT_GE(record, 0);
  uint8_t* bytes = &image_[record];
  Unprotect(bytes, recordBytes_);
  // Attributes follow one another, each starting with its type and its length, until the end
  // marker.
  int64_t attribute = ReadLe16(bytes + 20);
  while (ReadLe32(bytes + attribute) != kDataAttribute) {
    ASSERT_NE(ReadLe32(bytes + attribute), kEndOfAttributes);
    attribute += ReadLe32(bytes + attribute + 4);
  }
  uint8_t* data = bytes + attribute;
  uint8_t* pairs = data + ReadLe16(data + 0x20);
  const int lengthBytes = pairs[0] & 0x0F;
  const int startBytes = pairs[0] >> 4;
  int64_t clusters = 0, start = 0;
  for (int i = 0; i < lengthBytes; ++i) clusters |= int64_t{pairs[1 + i]} << (8 * i);
  for (int i = 0; i < startBytes; ++i) start |= int64_t{pairs[1 + lengthBytes + i]} << (8 * i);
  ASSERT_EQ(pairs[1 + lengthBytes + startBytes], 0) << "a file of one run";
  ASSERT_GE(clusters, pieces);
  ASSERT_GE(pieces, 2);

  // Piece i of the file holds clusters [i * clusters / pieces, (i + 1) * clusters / pieces);
  // on the medium the last piece comes first.
  const auto pieceStart = [&](int64_t i) { return i * clusters / pieces; };
  // A copy is needed because the pieces are written over the same clusters they come from.
  const std::vector<uint8_t> content(image_.begin() + ClusterOffset(start),
                                     image_.begin() + ClusterOffset(start + clusters));
  std::vector<uint8_t> runs;
  int64_t previous = 0;
  for (int64_t i = 0; i < pieces; ++i) {
    const int64_t length = pieceStart(i + 1) - pieceStart(i);
    // With start 100, 10 clusters and 3 pieces, the pieces are 3, 3 and 4 clusters long and land
    // at 107, 104 and 100. The run list stores the differences 107, -3 and -4.
    const int64_t at = start + clusters - pieceStart(i + 1);
    std::copy(content.begin() + pieceStart(i) * clusterBytes_, content.begin() + pieceStart(i + 1) * clusterBytes_,
              image_.begin() + ClusterOffset(at));
    AppendRun(runs, length, at - previous);
    previous = at;
  }
  runs.push_back(0);
  // A longer run list grows the data attribute, the last one in the record.
  const int64_t pairsAt = ReadLe16(data + 0x20);
  // Attribute lengths are multiples of 8, and the attribute never shrinks. A list of 10 bytes at
  // offset 64 ends at 74, so at least 80 bytes are needed.
  const int64_t grown = std::max<int64_t>(ReadLe32(data + 4), (pairsAt + static_cast<int64_t>(runs.size()) + 7) / 8 * 8);
  const int64_t end = attribute + ReadLe32(data + 4);
  ASSERT_EQ(ReadLe32(bytes + end), kEndOfAttributes);
  // The 8 bytes are for the end marker and what follows it; together they must fit in the space
  // allocated to the record.
  ASSERT_LE(attribute + grown + 8, static_cast<int64_t>(ReadLe32(bytes + 0x1C)));
  // Clears the old runs and the old end marker before the new ones are written.
  std::fill(pairs, bytes + attribute + grown + 8, 0);
  std::copy(runs.begin(), runs.end(), pairs);
  PutLe32(data + 4, static_cast<uint32_t>(grown));
  PutLe32(bytes + attribute + grown, kEndOfAttributes);
  PutLe32(bytes + 0x18, static_cast<uint32_t>(attribute + grown + 8));
  Protect(bytes, recordBytes_);
}

void NtfsEditor::Delete(const std::string& name) {
  const int64_t record = RecordOf(name);
  ASSERT_GE(record, 0);
  // Bit 0 of the flags means "in use". The field is not at a sector end, so the record can stay
  // protected.
  PutLe16(&image_[record + 22], static_cast<uint16_t>(ReadLe16(&image_[record + 22]) & ~1u));
  // The root folder's index records; the name leaves the one that holds it.
  const std::vector<uint8_t> wanted = Utf16(name);
  for (int64_t at = 0; at + clusterBytes_ <= static_cast<int64_t>(image_.size()); at += clusterBytes_) {
    uint8_t* index = &image_[at];
    if (std::memcmp(index, "INDX", 4) != 0) continue;
    // The sizes in the index header count from that header, at 0x18, and not from the start of the
    // record: 4072 allocated bytes mean a record of 4096.
    const int64_t length = int64_t{ReadLe32(index + 0x18 + 8)} + 0x18;
    Unprotect(index, length);
    uint8_t* header = index + 0x18;
    int64_t entry = 0x18 + ReadLe32(header);
    const int64_t used = 0x18 + ReadLe32(header + 4);
    bool removed = false;
    // Flag 2 marks the closing entry, which carries no name.
    while (entry < used && (ReadLe16(index + entry + 12) & 2) == 0) {
      const int64_t entryLength = ReadLe16(index + entry + 8);
      const uint8_t* key = index + entry + 16;
      // The length in characters stands at 0x40 and the name at 0x42. Comparing the length too
      // keeps a longer name with the same beginning from matching.
      if (key[0x40] == name.size() && std::equal(wanted.begin(), wanted.end(), key + 0x42)) {
        std::memmove(index + entry, index + entry + entryLength, static_cast<size_t>(used - entry - entryLength));
        PutLe32(header + 4, static_cast<uint32_t>(ReadLe32(header + 4) - entryLength));
        removed = true;
        break;
      }
      entry += entryLength;
    }
    // Needed whether or not the name was found, since Unprotect changed the image itself.
    Protect(index, length);
    if (removed) return;
  }
  ADD_FAILURE() << "no index names " << name;
}

void NtfsEditor::Save() const { dir_.WriteFile(name_, image_); }

}  // namespace quenrift
