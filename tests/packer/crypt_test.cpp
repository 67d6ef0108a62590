/*
 * Tests the ZipCrypto stream cipher and EncryptEntry. It checks a known first keystream byte, a
 * round trip with the right password, and a garbled result with a password one byte off. It also
 * checks that an encrypted entry's random header decrypts to end in the CRC's high byte.
 */
#include <gtest/gtest.h>

#include "compress.h"
#include "crypt.h"

namespace qelp {
namespace {

TEST(ZipCrypto, FirstKeystreamByteOfTheStartKeys) {
  // With an empty password the keys stay at their start values, whose
  // keystream byte is 0xAB; encrypting a zero shows it.
  uint8_t byte = 0;
  ZipCrypto("").Encrypt(&byte, 1);
  EXPECT_EQ(byte, 0xAB);
}

TEST(ZipCrypto, DecryptUndoesEncryptAndKeysFollowThePlaintext) {
  Bytes plain(1000);
  // The i / 256 term shifts each 256-byte run so the pattern never repeats; i = 300 gives 2100 + 1
  // = 2101, stored as 53.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + i / 256);
  Bytes data = plain;
  ZipCrypto("s\xE4kret").Encrypt(data.data(), data.size());
  EXPECT_NE(data, plain);
  Bytes again = data;
  ZipCrypto("s\xE4kret").Decrypt(again.data(), again.size());
  EXPECT_EQ(again, plain);
  Bytes wrong = data;
  // The two passwords differ only in one byte (0xE4 against 0xC4), yet decryption must still go
  // wrong, since the keys follow every password byte.
  ZipCrypto("s\xC4kret").Decrypt(wrong.data(), wrong.size());
  EXPECT_NE(wrong, plain);
}

TEST(ZipCrypto, EncryptedEntryCarriesTheCheckByteAndRandomHeaders) {
  const Bytes content = {'d', 'a', 't', 'a'};
  const uint32_t crc = Crc32(content.data(), content.size());
  const Bytes first = EncryptEntry("pw", crc, content.data(), content.size());
  const Bytes second = EncryptEntry("pw", crc, content.data(), content.size());
  ASSERT_EQ(first.size(), EncryptionHeaderSize + content.size());
  EXPECT_NE(first, second) << "the encryption header must come from a random source";
  for (const Bytes& stored : {first, second}) {
    Bytes plain = stored;
    ZipCrypto("pw").Decrypt(plain.data(), plain.size());
    // Once decrypted, the header's last byte is the check byte: the top 8 bits of the CRC, which
    // crc >> 24 leaves as a value below 256.
    EXPECT_EQ(plain[EncryptionHeaderSize - 1], crc >> 24);
    EXPECT_EQ(Bytes(plain.begin() + EncryptionHeaderSize, plain.end()), content);
  }
}

}  // namespace
}  // namespace qelp
