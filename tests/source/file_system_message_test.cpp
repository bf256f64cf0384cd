#include "source/file_system_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/endian.h"

namespace quenrift {
namespace {

FileSystemMap SampleMap() {
  FileSystemMap map;
  map.kind = "ntfs";
  map.taken = {{0, 15}, {40, 47}, {int64_t{1} << 40, (int64_t{1} << 40) + 7}};
  map.liveFiles = 12;
  map.takenSectors = 32;
  map.takenClusters = 4;
  map.deletedNames = {
      {100, "/papers/report.pdf", 30000, {{100, 131}, {200, 230}}, 1700000000, {}},
      {300, "/note.pdf", 600, {{298, 299}}, 0, {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 0, 0xff}},
  };
  return map;
}

void ExpectSameReading(const FileSystemReading& read, const FileSystemReading& sent) {
  EXPECT_EQ(read.refusal, sent.refusal);
  ASSERT_EQ(read.map.has_value(), sent.map.has_value());
  if (!sent.map) return;
  EXPECT_EQ(read.map->kind, sent.map->kind);
  EXPECT_EQ(read.map->taken, sent.map->taken);
  EXPECT_EQ(read.map->liveFiles, sent.map->liveFiles);
  EXPECT_EQ(read.map->takenSectors, sent.map->takenSectors);
  EXPECT_EQ(read.map->takenClusters, sent.map->takenClusters);
  EXPECT_EQ(read.map->deletedNames, sent.map->deletedNames);
}

TEST(FileSystemMessage, AReadingComesBackAsItWasSent) {
  const std::vector<FileSystemReading> readings = {
      {SampleMap(), FileSystemRefusal::NotFound},
      {FileSystemMap{"fat12", {}, 0, 0, 0, {}}, FileSystemRefusal::NotFound},
      {std::nullopt, FileSystemRefusal::CrossLinked},
      {std::nullopt, FileSystemRefusal::TooMuchMemory},
  };
  for (const FileSystemReading& sent : readings) {
    const std::optional<FileSystemReading> read = DecodeFileSystemReading(EncodeFileSystemReading(sent));
    ASSERT_TRUE(read.has_value()) << RefusalText(sent.refusal);
    ExpectSameReading(*read, sent);
  }
}

// Offset of the deleted names' count in the sample's message: the mark, two
// bytes, the kind, the taken runs and three numbers come first.
size_t NameCountOffset() { return 4 + 2 + (8 + 4) + (8 + 3 * 16) + 3 * 8; }

void PutLe64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Whatever comes back from the process that read the file system is read
// with bounds: a message cut short, grown, or whose lengths say more than it
// holds is no reading at all, and no length it holds reserves memory beyond
// its own size.
TEST(FileSystemMessage, AMalformedMessageIsNoReading) {
  const std::vector<uint8_t> whole = EncodeFileSystemReading({SampleMap(), FileSystemRefusal::NotFound});
  ASSERT_EQ(ReadLe64(whole.data() + NameCountOffset()), 2u);  // the offset below is right
  for (size_t length = 0; length < whole.size(); ++length) {
    EXPECT_FALSE(DecodeFileSystemReading(std::span(whole).first(length)).has_value()) << length;
  }
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
  };
  const std::vector<Case> cases = {
      {"another mark", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"a byte after the end", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"a map flag neither 0 nor 1", [](std::vector<uint8_t>& b) { b[4] = 2; }},
      {"a refusal past the last one", [](std::vector<uint8_t>& b) { b[5] = 200; }},
      {"a kind longer than the message", [](std::vector<uint8_t>& b) { PutLe64(b, 6, b.size()); }},
      {"a negative length", [](std::vector<uint8_t>& b) { PutLe64(b, 6, ~uint64_t{0}); }},
      {"names beyond any memory", [](std::vector<uint8_t>& b) { PutLe64(b, NameCountOffset(), uint64_t{1} << 62); }},
      {"one name more than it holds", [](std::vector<uint8_t>& b) { PutLe64(b, NameCountOffset(), 3); }},
      {"runs beyond any memory", [](std::vector<uint8_t>& b) { PutLe64(b, 4 + 2 + 12, uint64_t{1} << 60); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = whole;
    c.change(bytes);
    EXPECT_FALSE(DecodeFileSystemReading(bytes).has_value()) << c.what;
  }
}

}  // namespace
}  // namespace quenrift
