// Traditional PKWARE encryption ("ZipCrypto"), the one every ZIP tool can
// read: three 32-bit keys that advance with every plaintext byte, a
// keystream byte drawn from the third, and a 12-byte encryption header in
// front of the entry's data whose last byte lets the extractor test a
// password. Only qelp-pack encrypts; the stub decrypts with the same keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"
#include "system/process.h"  // SecureRandom
#include "archive/package_format.h"

namespace qelp {


class ZipCrypto {
 public:
  explicit ZipCrypto(std::string_view password);
  void Encrypt(uint8_t* data, size_t count);
  void Decrypt(uint8_t* data, size_t count);

 private:
  uint8_t Mask() const;
  void Update(uint8_t plain);
  uint32_t key0_ = CryptKey0Start, key1_ = CryptKey1Start, key2_ = CryptKey2Start;
};

// Eleven bytes from the system's secure random source and, last, the high
// byte of the entry's CRC-32, the check byte an extractor tests when bit 3
// of the flags is clear. Returned in plain text.
std::array<uint8_t, EncryptionHeaderSize> MakeEncryptionHeader(uint32_t crc);

// The encryption header followed by `data`, both encrypted with `password`.
Bytes EncryptEntry(std::string_view password, uint32_t crc, const uint8_t* data, size_t count);

}  // namespace qelp
