/*
 * Builds NTFS file records in memory and checks that ReadResidentData returns the content stored
 * inside a record together with its offset there. RecordHolding makes a valid record, which one
 * test reads back and the refusal cases each damage in a single place. Another test takes its
 * record from a volume made by mkntfs and filled by ntfscp, so the reader is not judged by
 * hand-built records alone.
 */
#include "source/ntfs_resident_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "helpers/put_le.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "support/endian.h"

namespace quenrift {
namespace {

constexpr int64_t kRecordBytes = 1024;
constexpr int64_t kArrayAt = 0x30;
// The array at 0x30 holds three 16-bit values and ends at 0x36; the next multiple of 8 is 0x38.
constexpr int64_t kFirstAttribute = 0x38;
constexpr int64_t kTimesLength = 0x60;
constexpr int64_t kDataHeader = kFirstAttribute + kTimesLength;
// 0x38 + 0x60 + 0x18 is 176, so content longer than 334 bytes reaches the swapped bytes at 510 and
// 511.
constexpr int64_t kDataAt = kDataHeader + 0x18;
constexpr uint16_t kUpdateNumber = 0x0007;

// A record as it lies on the medium: a times attribute, then a resident data
// attribute holding content, then the end mark; the last two bytes of each
// 512 swapped out for the update number, the real ones kept in the array.
std::vector<uint8_t> RecordHolding(const std::vector<uint8_t>& content) {
  // The record has a fixed size and nothing here checks the fit: content may have at most 840
  // bytes, or the end mark would be written past the record.
  std::vector<uint8_t> record(kRecordBytes, 0);
  std::copy_n("FILE", 4, record.begin());
  PutLe16(&record[4], kArrayAt);
  // Three entries: the update number and one saved pair for each of the two 512-byte strides.
  PutLe16(&record[6], 3);
  PutLe16(&record[0x14], kFirstAttribute);
  PutLe32(&record[0x1C], kRecordBytes);
  PutLe32(&record[kFirstAttribute], 0x10);
  PutLe32(&record[kFirstAttribute + 4], kTimesLength);
  // Rounds header and content up to a multiple of 8. For 400 bytes, 24 + 400 = 424 already is one,
  // so the end mark lies at 152 + 424 = 576 and the used size is 584.
  const int64_t dataLength = (0x18 + static_cast<int64_t>(content.size()) + 7) / 8 * 8;
  PutLe32(&record[kDataHeader], 0x80);
  PutLe32(&record[kDataHeader + 4], static_cast<uint32_t>(dataLength));
  PutLe32(&record[kDataHeader + 0x10], static_cast<uint32_t>(content.size()));
  PutLe16(&record[kDataHeader + 0x14], 0x18);
  std::copy(content.begin(), content.end(), record.begin() + kDataAt);
  PutLe32(&record[kDataHeader + dataLength], 0xFFFFFFFF);
  PutLe32(&record[0x18], static_cast<uint32_t>(kDataHeader + dataLength + 8));
  PutLe16(&record[kArrayAt], kUpdateNumber);
  // Has to come after the content and the other fields are in place, because it saves what lies at
  // 510 and 1022 into the array at 0x32 and 0x34 before overwriting it.
  for (int64_t stride = 1; stride <= 2; ++stride) {
    uint8_t* tail = &record[stride * 512 - 2];
    std::copy_n(tail, 2, &record[kArrayAt + 2 * stride]);
    PutLe16(tail, kUpdateNumber);
  }
  return record;
}

// The content runs across the first 512's last two bytes, which the array keeps.
TEST(NtfsResidentData, TheDataComesBackWhereItLiesWithTheUpdatedBytesPutBack) {
  const std::vector<uint8_t> content = SeededBytes(400, 5);
  ASSERT_GT(kDataAt + 400, 512);
  const std::optional<ResidentData> data = ReadResidentData(RecordHolding(content));
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->offset, kDataAt);
  EXPECT_EQ(data->bytes, content);
}

// A record as ntfscp wrote it: the first a file of the user's takes, number 64.
TEST(NtfsResidentData, AFileNtfscpWroteComesBackFromItsRecord) {
  ScratchDir dir;
  const std::vector<uint8_t> content = SeededBytes(300, 7);
  dir.WriteFile("small.bin", content);
  dir.RunOrFail("truncate -s 8M volume.img && mkntfs -F -f -q -c 4096 volume.img >/dev/null 2>&1 && "
                "ntfscp -q volume.img small.bin small.bin");
  const std::vector<uint8_t> image = dir.ReadFile("volume.img");
  // The boot sector gives the file table's first cluster at byte 48; clusters are 4096 bytes, as
  // asked of mkntfs.
  const int64_t table = static_cast<int64_t>(ReadLe64(&image[48])) * 4096;
  const auto record = image.begin() + table + 64 * kRecordBytes;
  const std::optional<ResidentData> data = ReadResidentData({record, record + kRecordBytes});
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->bytes, content);
  // Compares with the raw record, where the ends of the strides still hold the update number, so
  // only the first 64 bytes are looked at.
  EXPECT_TRUE(std::equal(content.begin(), content.begin() + 64, record + data->offset));
}

struct RecordCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> change;
};

class NtfsResidentDataRefusal : public ::testing::TestWithParam<RecordCase> {};

TEST_P(NtfsResidentDataRefusal, GivesNothing) {
  std::vector<uint8_t> record = RecordHolding(SeededBytes(400, 6));
  // The undamaged record has the layout that is read successfully above, so a refusal comes from
  // the one change made here.
  GetParam().change(record);
  EXPECT_FALSE(ReadResidentData(record).has_value());
}

// Examples: an array at 1020 needs 6 bytes and would end at 1026, past 1024; a content length of
// 900 does not fit an attribute of 424 bytes; a used size of 184 ends before the data attribute
// does, at 576.
INSTANTIATE_TEST_SUITE_P(
    Records, NtfsResidentDataRefusal,
    ::testing::Values(
        RecordCase{"NotARecord", [](std::vector<uint8_t>& r) { r[0] = 'B'; }},
        RecordCase{"Torn", [](std::vector<uint8_t>& r) { r[1023] ^= 0xFF; }},
        RecordCase{"ArrayPastTheRecord", [](std::vector<uint8_t>& r) { PutLe16(&r[4], 1020); }},
        RecordCase{"DataInRuns", [](std::vector<uint8_t>& r) { r[kDataHeader + 8] = 1; }},
        RecordCase{"OnlyANamedStream", [](std::vector<uint8_t>& r) { r[kDataHeader + 9] = 4; }},
        RecordCase{"Compressed", [](std::vector<uint8_t>& r) { PutLe16(&r[kDataHeader + 0x0C], 1); }},
        RecordCase{"LongerThanItsAttribute", [](std::vector<uint8_t>& r) { PutLe32(&r[kDataHeader + 0x10], 900); }},
        RecordCase{"AttributePastTheUsedBytes", [](std::vector<uint8_t>& r) { PutLe32(&r[0x18], kDataHeader + 0x20); }},
        RecordCase{"AttributeShorterThanItsHeader", [](std::vector<uint8_t>& r) { PutLe32(&r[kFirstAttribute + 4], 8); }}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quenrift
