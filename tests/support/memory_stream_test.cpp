/*
 * Exercises an in-memory byte stream through its position: writes advance it and extend the
 * contents, reads stop at the end, and seeks may leave it outside the data. Each test builds its
 * own stream, empty or from a vector, so no state passes between them.
 */
#include "support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quenrift {
namespace {

TEST(MemoryStream, WritesGrowTheStreamAndReadsStopAtTheEnd) {
  TStrMemoryStream stream;
  const uint8_t first[] = {1, 2, 3, 4};
  EXPECT_EQ(stream.Write(first, 4), 4);
  EXPECT_EQ(stream.GetSize64(), 4);
  EXPECT_EQ(stream.GetPosition64(), 4);

  stream.SetPosition64(2);
  uint8_t read[8] = {};
  // Size 4 less position 2 leaves two bytes, so a request for 8 returns 2 instead of failing.
  EXPECT_EQ(stream.Read(read, 8), 2);
  EXPECT_EQ(read[0], 3);
  EXPECT_EQ(read[1], 4);
  EXPECT_EQ(stream.Read(read, 8), 0);
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
  TStrMemoryStream stream(std::vector<uint8_t>{9, 9});
  // Two bytes plus 3 puts the position at 5. The write then lands at index 5, and indexes 2 to 4
  // become zeros.
  EXPECT_EQ(stream.Seek64(SeekOrigin::End, 3), 5);
  const uint8_t tail[] = {7};
  EXPECT_EQ(stream.Write(tail, 1), 1);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{9, 9, 0, 0, 0, 7}));
}

TEST(MemoryStream, SetSizeCutsAndKeepsThePositionInside) {
  TStrMemoryStream stream(std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
  stream.SetPosition64(2);
  stream.SetSize64(4);
  EXPECT_EQ(stream.GetPosition64(), 2);
  stream.SetSize64(1);
  // Position 2 lies past the new size of 1, so it is pulled back to 1.
  EXPECT_EQ(stream.GetPosition64(), 1);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{1}));
  EXPECT_THROW(stream.SetSize64(-1), std::length_error);
}

TEST(MemoryStream, AdoptsAndHandsOutItsBufferWithoutCopying) {
  std::vector<uint8_t> buffer(1 << 20, 0xAB);
  const uint8_t* memory = buffer.data();
  TStrMemoryStream stream(std::move(buffer));
  EXPECT_EQ(stream.Bytes().data(), memory);
  EXPECT_EQ(stream.GetPosition64(), 0);
  EXPECT_EQ(stream.GetSize64(), 1 << 20);
  const std::vector<uint8_t> back = std::move(stream.Bytes());
  EXPECT_EQ(back.data(), memory);
}

TEST(MemoryStream, NegativePositionsAndCountsMoveNothing) {
  TStrMemoryStream stream(std::vector<uint8_t>{1, 2, 3});
  uint8_t byte = 0;
  EXPECT_EQ(stream.Read(&byte, -1), 0);
  // The negative position is kept, and reads and writes from there transfer nothing.
  EXPECT_EQ(stream.Seek64(SeekOrigin::Current, -5), -5);
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_EQ(stream.Write(&byte, 1), 0);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace quenrift
