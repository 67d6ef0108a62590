// The CRC-32 and the traditional decryption on known values: the table's
// entries, the standard check value, the first keystream byte and the key
// schedule's wrap-around.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "crc_tables.h"
#include "extract_support.h"

namespace {

class CrcCryptTest : public ::testing::Test {
 protected:
  const CrcTables& crc_ = TestCrcTables();
  Decryption keys_{&TestCrcTables(), {0, 0, 0}};
};

TEST_F(CrcCryptTest, TableEntries) {
  EXPECT_EQ(crc_.CrcTable[0], 0u);
  EXPECT_EQ(crc_.CrcTable[1], 0x77073096u);
  EXPECT_EQ(crc_.CrcTable[128], 0xEDB88320u);
  EXPECT_EQ(crc_.CrcTable[255], 0x2D02EF8Du);
}

TEST_F(CrcCryptTest, CheckValueAndBufferSplits) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  uint32_t whole = 0xFFFFFFFF;
  CrcUpdateBuffer(crc_, digits, 9, whole);
  EXPECT_EQ(whole ^ 0xFFFFFFFF, 0xCBF43926u);
  uint32_t split = 0xFFFFFFFF;
  CrcUpdateBuffer(crc_, digits, 4, split);
  CrcUpdateBuffer(crc_, digits + 4, 5, split);
  CrcUpdateBuffer(crc_, digits, 0, split);
  CrcUpdateBuffer(crc_, digits, -3, split);  // a count of 0 or less changes nothing
  EXPECT_EQ(split, whole);
}

// Buffers of every length up to a few hundred bytes and at odd alignments,
// against zlib: a faster CRC must agree on every tail and head.
TEST_F(CrcCryptTest, AgreesWithZlibAtEveryLengthAndAlignment) {
  std::string data;
  for (int i = 0; i < 600; ++i) data += static_cast<char>((i * 131 + 7) ^ (i >> 3));
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length + offset <= 300; ++length) {
      uint32_t crc = 0xFFFFFFFF;
      CrcUpdateBuffer(crc_, reinterpret_cast<const uint8_t*>(data.data() + offset), static_cast<int32_t>(length), crc);
      EXPECT_EQ(crc ^ 0xFFFFFFFF, Crc(data.substr(offset, length))) << "offset " << offset << " length " << length;
    }
  }
}

TEST_F(CrcCryptTest, FirstKeystreamByteAndKeyUpdates) {
  InitCryptKeys(keys_, EmptyText());
  const uint32_t* CryptKeys = keys_.CryptKeys;
  EXPECT_EQ(CryptKeys[0], 0x12345678u);
  EXPECT_EQ(CryptKeys[1], 0x23456789u);
  EXPECT_EQ(CryptKeys[2], 0x34567890u);
  EXPECT_EQ(DecryptMask(keys_), 0xAB);
  uint32_t before[3] = {CryptKeys[0], CryptKeys[1], CryptKeys[2]};
  UpdateCryptKeys(keys_, 0);  // the byte 0 changes every key too
  for (int k = 0; k < 3; ++k) EXPECT_NE(CryptKeys[k], before[k]) << "key " << k;
  // key1 = (key1 + low byte of key0) * 0x08088405 + 1, modulo 2^32
  uint32_t expected = static_cast<uint32_t>((uint64_t{before[1]} + (CryptKeys[0] & 0xFF)) * 0x08088405u + 1);
  EXPECT_EQ(CryptKeys[1], expected);
}

// The block's stored half survives a test, so a second password tried on
// the same block gets the same answer as if it were tried first.
TEST_F(CrcCryptTest, TestingAPasswordLeavesTheStoredHeaderAlone) {
  LocalEntry e = Encrypted("a", "content", "right");
  uint8_t block[HeaderBlockSize] = {};
  std::memcpy(block + 12, e.data.data(), 12);
  uint8_t stored[12];
  std::memcpy(stored, block + 12, 12);
  EXPECT_FALSE(CheckEncryptionHeader(keys_, block, 12, e.flags, TextOf("wrong"), 0, e.crc));
  EXPECT_EQ(std::memcmp(stored, block + 12, 12), 0);
  EXPECT_TRUE(CheckEncryptionHeader(keys_, block, 12, e.flags, TextOf("right"), 0, e.crc));
  // The keys now stand at the first data byte.
  std::string data = e.data.substr(12);
  DecryptBuffer(keys_, reinterpret_cast<uint8_t*>(&data[0]), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(data, "content");
}

}  // namespace
