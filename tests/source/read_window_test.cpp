/*
 * Checks the read window of SourceVolume, which serves small requests from one larger read of the
 * medium. The fixture opens a patterned medium in memory and counts its reads from then on, so
 * tests can tell a request served from the window from one that refilled it. Two failures are kept
 * apart: unreadable sectors are delivered as zeros and counted as faults, while bytes beyond the
 * end are reported as missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/memory_volume.h"
#include "source/source_volume.h"

namespace quenrift {
namespace {

constexpr int64_t kWindow = SourceVolume::kWindowBytes;

// Bytes that differ from sector to sector and within a sector, none a boot sector.
std::vector<uint8_t> Pattern(size_t size, uint8_t salt = 0) {
  std::vector<uint8_t> bytes(size);
  // A different salt shifts each byte, so two media of the same size can be told apart at the same
  // offset.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 512 + salt);
  return bytes;
}

// A source opened over a medium in memory, remembering the medium to count its reads.
class ReadWindow : public testing::Test {
 protected:
  // The raw pointer is taken before the volume moves into source_ and is good only while source_
  // keeps it open. Opening again replaces the medium, the expected bytes and the starting count of
  // reads together.
  void Open(std::vector<uint8_t> bytes) {
    expected_ = bytes;
    auto volume = std::make_unique<MemoryVolume>(std::move(bytes));
    medium_ = volume.get();
    ASSERT_TRUE(source_.OpenMedium(std::move(volume), "medium").ok());
    ASSERT_EQ(source_.detectedGeometry.fsKind, kFsOther);
    readsAtOpen_ = medium_->Reads();
  }

  // Reads of the medium since the open (the boot probe's read left out).
  int64_t WindowReads() const { return medium_->Reads() - readsAtOpen_; }

  // Reads through the window and checks every byte that was delivered.
  int32_t Read(int64_t offset, int32_t count) {
    std::vector<uint8_t> out(static_cast<size_t>(count), 0);
    // The result is the number of bytes not delivered, and those delivered are the first ones of
    // the request. With nothing delivered the loop does not run, so offsets outside expected_ are
    // never looked up.
    const int32_t missing = source_.ReadWindowed(out.data(), count, offset);
    const int32_t delivered = count - missing;
    for (int32_t i = 0; i < delivered; ++i) {
      if (out[i] != expected_[static_cast<size_t>(offset + i)]) {
        ADD_FAILURE() << "byte " << offset + i << " is wrong";
        break;
      }
    }
    return missing;
  }

  SourceVolume source_;
  MemoryVolume* medium_ = nullptr;  // owned by source_
  std::vector<uint8_t> expected_;
  int64_t readsAtOpen_ = 0;
};

TEST_F(ReadWindow, SurveyOrderReadsOnceFor64KiB) {
  Open(Pattern(4 * kWindow));
  for (int64_t offset = 0; offset < 4 * kWindow; offset += 512) ASSERT_EQ(Read(offset, 512), 0);
  EXPECT_EQ(WindowReads(), 4);
}

TEST_F(ReadWindow, StraddlingRequestIsServedInTwoParts) {
  Open(Pattern(4 * kWindow));
  ASSERT_EQ(Read(0, 512), 0);
  ASSERT_EQ(WindowReads(), 1);
  // The first 512 bytes come from the window held, the other 512 from a refill that starts at
  // kWindow. The window then covers kWindow to 2 * kWindow, and going back before it costs a third
  // read.
  EXPECT_EQ(Read(kWindow - 512, 1024), 0);
  EXPECT_EQ(WindowReads(), 2);
  // The refill started at the first missing byte.
  EXPECT_EQ(Read(2 * kWindow - 512, 512), 0);
  EXPECT_EQ(Read(kWindow, 512), 0);
  EXPECT_EQ(WindowReads(), 2);
  EXPECT_EQ(Read(kWindow - 512, 512), 0);
  EXPECT_EQ(WindowReads(), 3);
}

TEST_F(ReadWindow, RequestNearTheEndFillsTheWindowUpToTheEnd) {
  Open(Pattern(4 * kWindow));
  // A window starting at this offset would hold a single sector. It is moved back to start at 3 *
  // kWindow instead, so the next request is served without a read.
  ASSERT_EQ(Read(4 * kWindow - 512, 512), 0);
  EXPECT_EQ(Read(3 * kWindow, 512), 0) << "the window ends at the end of the source";
  EXPECT_EQ(WindowReads(), 1);
  EXPECT_EQ(Read(3 * kWindow - 512, 512), 0);
  EXPECT_EQ(WindowReads(), 2);
}

TEST_F(ReadWindow, SourceSmallerThanTheWindowIsHeldWhole) {
  Open(Pattern(20 * 512));
  ASSERT_EQ(Read(19 * 512, 512), 0);
  ASSERT_EQ(Read(0, 20 * 512), 0);
  EXPECT_EQ(WindowReads(), 1);
}

TEST_F(ReadWindow, RequestsAtOrPastTheEndAreNotDelivered) {
  Open(Pattern(20 * 512));
  EXPECT_EQ(Read(20 * 512, 512), 512);
  EXPECT_EQ(Read(1 << 30, 512), 512);
  // Sector 19 is the last of 20, so the first 512 of the 1024 bytes are delivered and the other
  // 512 are missing.
  EXPECT_EQ(Read(19 * 512, 1024), 512) << "the part inside the source is delivered";
  EXPECT_EQ(Read(-512, 512), 512);
  EXPECT_EQ(Read(0, 0), 0);
}

TEST_F(ReadWindow, TrailingPartialSectorIsServedPaddedWithZeros) {
  std::vector<uint8_t> bytes = Pattern(1000);
  Open(bytes);
  ASSERT_EQ(source_.activeGeometry.lastSector, 1);
  // 1000 bytes make two sectors, the second padded from 1000 to 1024. The padding is delivered
  // like data, so the expected bytes need it too.
  expected_.resize(1024, 0);
  EXPECT_EQ(Read(0, 1024), 0);
  EXPECT_EQ(Read(512, 512), 0);
  EXPECT_EQ(Read(1000, 100), 100 - 24) << "nothing past the padded sector";
  EXPECT_FALSE(source_.endedAt().has_value()) << "the padding is no sign of a medium that shrank";
}

TEST_F(ReadWindow, MediumThatEndsBeforeItsLengthAtTheOpenIsNoted) {
  Open(Pattern(4 * kWindow));
  // Shortens the medium behind the source's back: the geometry still counts 4 * kWindow bytes,
  // while the medium now ends 188 bytes into the second sector after 2 * kWindow.
  medium_->Bytes().resize(2 * kWindow + 700);
  EXPECT_EQ(Read(0, 512), 0);
  EXPECT_FALSE(source_.endedAt().has_value());
  EXPECT_EQ(Read(3 * kWindow, 512), 512);
  EXPECT_EQ(source_.endedAt(), std::optional<SectorNumber>((2 * kWindow + 700) / 512))
      << "a read past the end finds the first sector cut by the medium's length";
  EXPECT_EQ(Read(2 * kWindow, 512), 0) << "the bytes still there are served";
  EXPECT_EQ(Read(2 * kWindow + 1024, 512), 512);
  EXPECT_EQ(source_.endedAt(), std::optional<SectorNumber>((2 * kWindow + 700) / 512));
}

TEST_F(ReadWindow, UnreadableSectorIsServedAsZerosAndCountedOnce) {
  Open(Pattern(4 * kWindow));
  const SectorNumber bad = (kWindow + 1000) / 512;
  medium_->FailBytes(kWindow + 1000, kWindow + 1000);
  // The failing byte lies in the second sector of the second window, and its whole sector is
  // expected as zeros, not just that byte.
  std::fill_n(expected_.begin() + bad * 512, 512, uint8_t{0});
  ASSERT_EQ(Read(0, 512), 0);
  EXPECT_EQ(Read(kWindow - 512, 1024), 0) << "the held half, then the next window";
  EXPECT_EQ(Read(bad * 512, 512), 0) << "zeros for the bad sector";
  EXPECT_EQ(Read(kWindow + 1024, 512), 0);
  EXPECT_EQ(Read(2 * kWindow, 512), 0);
  EXPECT_EQ(source_.readFaults().count(), 1);
  EXPECT_EQ(source_.readFaults().FirstRanges(), (std::vector<SectorRun>{{bad, bad}}));
}

TEST_F(ReadWindow, FailedReadIsTriedAgainThenSectorBySectorAndABadSectorNoMore) {
  Open(Pattern(4 * kWindow));
  const SectorNumber bad = (kWindow + 1000) / 512;
  medium_->FailBytes(kWindow + 1000, kWindow + 1000);
  std::fill_n(expected_.begin() + bad * 512, 512, uint8_t{0});
  const int64_t sectors = kWindow / 512;

  ASSERT_EQ(Read(kWindow, 512), 0);
  EXPECT_EQ(WindowReads(), SourceVolume::kReadAttempts + (sectors - 1) + SourceVolume::kReadAttempts)
      << "the window as often as a read is tried, then each sector once, the bad one as often again";
  // Drops the bytes held but not the faults, so the next fill already knows the bad sector and
  // skips it.
  source_.InvalidateWindow();
  const int64_t before = WindowReads();
  ASSERT_EQ(Read(kWindow, 512), 0);
  EXPECT_EQ(WindowReads() - before, sectors - 1) << "a window with a known bad sector: its other sectors alone";

  source_.ForgetReadFaults();
  // The window is not invalidated by hand before this read, so the count of 1 shows that bytes
  // held from earlier do not hide the fault from the new count.
  ASSERT_EQ(Read(kWindow, 512), 0);
  EXPECT_EQ(source_.readFaults().count(), 1) << "a run that forgot the faults before it counts its own";
}

TEST_F(ReadWindow, ReadsThatFailOnceAreTriedAgainAndLoseNothing) {
  Open(Pattern(4 * kWindow));
  // The second try at the same offset succeeds, so no window is split into sectors: 4 windows at 2
  // reads each make 8.
  medium_->FailFirstReadAtEachOffset();
  for (int64_t offset = 0; offset < 4 * kWindow; offset += 512) ASSERT_EQ(Read(offset, 512), 0);
  EXPECT_EQ(WindowReads(), 8) << "each window read twice";
  EXPECT_EQ(source_.readFaults().count(), 0);
}

TEST_F(ReadWindow, MediumThatVanishesReadsAsUnreadableSectors) {
  Open(Pattern(4 * kWindow));
  ASSERT_EQ(Read(0, 512), 0);
  medium_->Vanish();
  EXPECT_EQ(Read(512, 512), 0) << "the window still holds it";
  // The medium keeps its length as far as the source knows, so the lost window is delivered in
  // full as zeros and nothing is reported missing.
  std::fill_n(expected_.begin() + kWindow, kWindow, uint8_t{0});
  EXPECT_EQ(Read(kWindow, 512), 0);
  EXPECT_EQ(source_.readFaults().count(), kWindow / 512) << "every sector of the window was tried";
}

TEST_F(ReadWindow, MediumShorterThanItsGeometryReportsTheMissingBytes) {
  Open(Pattern(8 * 512));
  source_.activeGeometry.lastSector = 15;  // as if the medium had shrunk since the open
  EXPECT_EQ(Read(6 * 512, 1024), 0);
  // The medium ends after sector 7 although the geometry now runs to 15: this request gets sector
  // 7 and misses the next, and the one at sector 12 gets nothing.
  EXPECT_EQ(Read(7 * 512, 1024), 512);
  EXPECT_EQ(Read(12 * 512, 512), 512);
}

TEST_F(ReadWindow, ReopeningNeverServesBytesOfTheOldSource) {
  Open(Pattern(2 * kWindow, 0));
  ASSERT_EQ(Read(4096, 512), 0);
  // The salt of 99 makes the new bytes differ at each offset, so a window left over from the first
  // medium would fail the comparison in Read.
  Open(Pattern(2 * kWindow, 99));
  EXPECT_EQ(Read(4096, 512), 0);
  EXPECT_EQ(WindowReads(), 1) << "the new medium was read";
}

}  // namespace
}  // namespace quenrift
