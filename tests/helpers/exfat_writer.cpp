/*
 * Edits an exFAT image in memory. The constructor loads it and derives from the boot sector and
 * root folder where the table, bitmap and free clusters lie. Adding a file then fills its
 * clusters, links them in the table, marks the bitmap for a live file and appends its directory
 * entries. Nothing reaches the image file until Save writes the whole buffer back.
 */
#include "helpers/exfat_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "helpers/put_le.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr int kEntrySize = 32;
constexpr uint8_t kInUse = 0x80;
constexpr uint8_t kFileEntry = 0x85, kStreamEntry = 0xC0, kNameEntry = 0xC1, kBitmapEntry = 0x81;

// Rotates the sum right by one bit, then adds the byte, wrapping at 16 bits: sum 0x0003 and byte
// 0x10 give 0x8011. The name hash and the entry set checksum both use it.
uint16_t RotateAdd(uint16_t sum, uint8_t byte) {
  return static_cast<uint16_t>(((sum & 1) != 0 ? 0x8000 : 0) + (sum >> 1) + byte);
}

uint16_t NameHash(const std::string& name) {
  uint16_t hash = 0;
  for (const char letter : name) {
    hash = RotateAdd(hash, static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(letter))));
    // The hash runs over the upper-cased name as UTF-16 little-endian, where the high byte of an
    // ASCII letter is zero.
    hash = RotateAdd(hash, 0);
  }
  return hash;
}

}  // namespace

ExfatWriter::ExfatWriter(const ScratchDir& dir, std::string image)
    : dir_(dir), name_(std::move(image)), image_(dir.ReadFile(name_)) {
  const uint8_t* boot = image_.data();
  // The boot sector stores both sizes as powers of two: 9 here means 512 bytes per sector, and 3
  // in the next byte means 8 sectors, or 4096 bytes, per cluster.
  bytesPerSector_ = uint32_t{1} << boot[108];
  bytesPerCluster_ = bytesPerSector_ << boot[109];
  fatOffset_ = int64_t{ReadLe32(boot + 80)} * bytesPerSector_;
  heapOffset_ = int64_t{ReadLe32(boot + 88)} * bytesPerSector_;
  rootOffset_ = ClusterOffset(ReadLe32(boot + 96));
  // mkfs.exfat puts the bitmap, the up-case table and the root folder in the
  // first clusters; the clusters past them are free.
  for (int64_t entry = rootOffset_; image_[entry] != 0; entry += kEntrySize) {
    const uint32_t first = ReadLe32(&image_[entry + 20]);
    const uint64_t length = ReadLe64(&image_[entry + 24]);
    if (image_[entry] == kBitmapEntry) bitmapOffset_ = ClusterOffset(first);
    // Rounded up, so 5000 bytes in 4096-byte clusters take 2; starting at cluster 2, they make 4
    // the first free one.
    const auto clusters = static_cast<uint32_t>((length + bytesPerCluster_ - 1) / bytesPerCluster_);
    firstFreeCluster_ = std::max(firstFreeCluster_, first + clusters);
  }
  // The root folder has no entry describing itself, so its cluster is counted here, as a single
  // one.
  firstFreeCluster_ = std::max(firstFreeCluster_, ReadLe32(boot + 96) + 1);
}

int64_t ExfatWriter::ClusterOffset(uint32_t cluster) const {
  // Cluster numbers start at 2, so cluster 2 lies at the heap offset itself and a smaller number
  // would wrap around.
  return heapOffset_ + int64_t{cluster - 2} * bytesPerCluster_;
}

void ExfatWriter::MarkInBitmap(uint32_t cluster) {
  // One bit per cluster, lowest bit first: cluster 12 is bit 2 of byte 1.
  image_[bitmapOffset_ + (cluster - 2) / 8] |= static_cast<uint8_t>(1u << ((cluster - 2) % 8));
}

void ExfatWriter::AddFile(const std::string& name, const std::vector<uint8_t>& bytes,
                          const std::vector<uint32_t>& clusters, bool deleted) {
  // One name entry has 30 bytes for the name, which is 15 UTF-16 units. A failed assertion returns
  // before the image is touched.
  ASSERT_LE(name.size(), 15u);
  ASSERT_GE(uint64_t{clusters.size()} * bytesPerCluster_, bytes.size());
  for (size_t i = 0; i < clusters.size(); ++i) {
    // Clamping both ends lets the last cluster be partly filled and spare clusters copy nothing,
    // though they still join the chain.
    const size_t from = std::min(bytes.size(), i * bytesPerCluster_);
    const size_t to = std::min(bytes.size(), from + bytesPerCluster_);
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to),
              image_.begin() + ClusterOffset(clusters[i]));
    // Each table entry names the next cluster and the last holds the end mark: clusters 5 and 9
    // give entry 5 the value 9 and entry 9 the value 0xFFFFFFFF.
    const uint32_t next = i + 1 < clusters.size() ? clusters[i + 1] : 0xFFFFFFFF;
    PutLe32(&image_[fatOffset_ + int64_t{clusters[i]} * 4], next);
    if (!deleted) MarkInBitmap(clusters[i]);
  }
  WriteEntrySet(name, bytes.size(), clusters.front(), deleted);
}

void ExfatWriter::WriteEntrySet(const std::string& name, uint64_t size, uint32_t firstCluster, bool deleted) {
  // A zero type byte ends the folder. Deleted entries keep a nonzero type, 0x05 for a file, so a
  // new set goes after them. The root folder must have room for three more entries.
  int64_t at = rootOffset_;
  while (image_[at] != 0) at += kEntrySize;
  uint8_t* file = &image_[at];
  uint8_t* stream = file + kEntrySize;
  uint8_t* nameEntry = stream + kEntrySize;
  file[0] = kFileEntry;
  file[1] = 2;  // secondary entries: the stream and one name
  PutLe16(file + 4, 0x20);  // archive
  // Created, modified and read on 1 January 2024: readers refuse an entry without a valid date.
  constexpr uint32_t kNewYear2024 = uint32_t{((2024 - 1980) << 9) | (1 << 5) | 1} << 16;
  for (const int field : {8, 12, 16}) PutLe32(file + field, kNewYear2024);
  stream[0] = kStreamEntry;
  stream[1] = 0x01;  // allocation possible, chained in the table
  stream[3] = static_cast<uint8_t>(name.size());
  PutLe16(stream + 4, NameHash(name));
  PutLe64(stream + 8, size);
  PutLe32(stream + 20, firstCluster);
  PutLe64(stream + 24, size);
  nameEntry[0] = kNameEntry;
  for (size_t i = 0; i < name.size(); ++i) nameEntry[2 + 2 * i] = static_cast<uint8_t>(name[i]);
  uint16_t checksum = 0;
  for (int i = 0; i < 3 * kEntrySize; ++i) {
    // Bytes 2 and 3 hold the checksum itself and are left out. It is taken once all other fields
    // are set but before the in-use bits are cleared, so a deleted set keeps the checksum it had
    // when live.
    if (i != 2 && i != 3) checksum = RotateAdd(checksum, file[i]);
  }
  PutLe16(file + 2, checksum);
  if (deleted) {
    for (uint8_t* entry : {file, stream, nameEntry}) entry[0] &= static_cast<uint8_t>(~kInUse);
  }
}

void ExfatWriter::Save() const { dir_.WriteFile(name_, image_); }

}  // namespace quenrift
