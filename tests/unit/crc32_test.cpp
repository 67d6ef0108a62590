// CRC-32 sixteen bytes a step against the one-byte step and zlib, on every
// length and alignment (the table and the check value: crc_crypt_test).
#include "archive/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "crc_tables.h"

namespace {

// Both methods: the tables alone, and carry-less multiplication where this
// processor has it (where it has not, both rows run the tables).
class Crc : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    BuildCrcTables(tables_);
    UseCarrylessMultiply(tables_, GetParam());
  }
  CrcTables tables_ = {};
};

// Every length from 0 to 200 at every alignment, and a long buffer, split
// anywhere: the same register as one byte at a time and as zlib.
TEST_P(Crc, BufferAgreesWithTheByteStepAndZlib) {
  std::vector<uint8_t> data(70000);
  uint32_t x = 7;
  for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (int32_t n = 0; n <= 200; ++n) {
      uint32_t bytewise = 0xFFFFFFFF;
      for (int32_t i = 0; i < n; ++i) bytewise = CrcUpdateByte(tables_, data[offset + i], bytewise);
      uint32_t crc = 0xFFFFFFFF;
      CrcUpdateBuffer(tables_, data.data() + offset, n, crc);
      EXPECT_EQ(crc, bytewise) << "offset " << offset << ", length " << n;
    }
  }
  for (size_t split : {0, 1, 5, 8, 32768, 69999}) {
    uint32_t crc = 0xFFFFFFFF;
    CrcUpdateBuffer(tables_, data.data(), static_cast<int32_t>(split), crc);
    CrcUpdateBuffer(tables_, data.data() + split, static_cast<int32_t>(data.size() - split), crc);
    EXPECT_EQ(crc ^ 0xFFFFFFFF, crc32(0, data.data(), static_cast<uInt>(data.size()))) << "split at " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, Crc, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "CarrylessMultiplyWhereAvailable" : "TablesAlone";
                         });

}  // namespace
