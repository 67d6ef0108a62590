// CRC-32: the table, the check value, and the eight-bytes-a-step update
// against the one-byte step and zlib on every length and alignment.
#include "archive/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "startup/global_state.h"

namespace {

class Crc : public ::testing::Test {
 protected:
  void SetUp() override {
    CrcTable = table_;
    BuildCrcTable();
  }
  uint32_t table_[CrcTableBlockSize / 4] = {};
};

TEST_F(Crc, TableEntries) {
  EXPECT_EQ(CrcTable[0], 0u);
  EXPECT_EQ(CrcTable[1], 0x77073096u);
  EXPECT_EQ(CrcTable[128], 0xEDB88320u);
  EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
  EXPECT_EQ(table_[256], 0u) << "the block's last four bytes are not touched";
}

TEST_F(Crc, CheckValueOfTheNineDigits) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  uint32_t crc = 0xFFFFFFFF;
  CrcUpdateBuffer(digits, 9, crc);
  EXPECT_EQ(crc ^ 0xFFFFFFFF, 0xCBF43926u);
}

TEST_F(Crc, NothingForACountOfZeroOrLess) {
  const uint8_t byte = 1;
  uint32_t crc = 0x12345678;
  CrcUpdateBuffer(&byte, 0, crc);
  CrcUpdateBuffer(&byte, -5, crc);
  EXPECT_EQ(crc, 0x12345678u);
}

// Every length from 0 to 80 at every alignment, and a long buffer, split
// anywhere: the same register as one byte at a time and as zlib.
TEST_F(Crc, BufferAgreesWithTheByteStepAndZlib) {
  std::vector<uint8_t> data(70000);
  uint32_t x = 7;
  for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (int32_t n = 0; n <= 80; ++n) {
      uint32_t bytewise = 0xFFFFFFFF;
      for (int32_t i = 0; i < n; ++i) bytewise = CrcUpdateByte(data[offset + i], bytewise);
      uint32_t crc = 0xFFFFFFFF;
      CrcUpdateBuffer(data.data() + offset, n, crc);
      EXPECT_EQ(crc, bytewise) << "offset " << offset << ", length " << n;
    }
  }
  for (size_t split : {0, 1, 5, 8, 32768, 69999}) {
    uint32_t crc = 0xFFFFFFFF;
    CrcUpdateBuffer(data.data(), static_cast<int32_t>(split), crc);
    CrcUpdateBuffer(data.data() + split, static_cast<int32_t>(data.size() - split), crc);
    EXPECT_EQ(crc ^ 0xFFFFFFFF, crc32(0, data.data(), static_cast<uInt>(data.size()))) << "split at " << split;
  }
}

}  // namespace
