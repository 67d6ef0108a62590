/*
 * Implements the traditional PKWARE cipher. A CRC-32 table built at compile time drives key0 and
 * key2, every plaintext byte advances all three keys, and Mask draws the keystream byte from key2.
 * EncryptEntry puts the header from MakeEncryptionHeader in front of the data and encrypts both in
 * one pass, so the header advances the keys before the data.
 */
#include "crypt.h"

#include "system/process.h"

namespace qelp {
namespace {

struct CrcTable {
  uint32_t entry[256];
  // constexpr, so kCrc is filled from CrcTableEntry at compile time.
  constexpr CrcTable() : entry() {
    for (uint32_t n = 0; n < 256; ++n) entry[n] = CrcTableEntry(n);
  }
};
constexpr CrcTable kCrc;

uint32_t CrcStep(uint32_t crc, uint8_t b) { return kCrc.entry[(crc ^ b) & 0xFF] ^ (crc >> 8); }

}  // namespace

ZipCrypto::ZipCrypto(std::string_view password) {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

uint8_t ZipCrypto::Mask() const {
  const uint32_t t = (key2_ & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void ZipCrypto::Update(uint8_t plain) {
  key0_ = CrcStep(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xFF)) * CryptKey1Multiplier + 1;
  key2_ = CrcStep(key2_, static_cast<uint8_t>(key1_ >> 24));
}

void ZipCrypto::Encrypt(uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t plain = data[i];
    data[i] = plain ^ Mask();
    Update(plain);
  }
}

// Updates with the decrypted byte, the same plaintext Encrypt fed, so both sides' keys stay in
// step.
void ZipCrypto::Decrypt(uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    data[i] ^= Mask();
    Update(data[i]);
  }
}

std::array<uint8_t, EncryptionHeaderSize> MakeEncryptionHeader(uint32_t crc) {
  std::array<uint8_t, EncryptionHeaderSize> header;
  SecureRandom(header.data(), header.size() - 1);
  header.back() = static_cast<uint8_t>(crc >> 24);
  return header;
}

Bytes EncryptEntry(std::string_view password, uint32_t crc, const uint8_t* data, size_t count) {
  const auto header = MakeEncryptionHeader(crc);
  Bytes out;
  out.reserve(header.size() + count);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), data, data + count);
  // A fresh ZipCrypto starts from the password's keys; the header is encrypted first, as an
  // extractor reads it.
  ZipCrypto(password).Encrypt(out.data(), out.size());
  return out;
}

}  // namespace qelp
