/*
 * Carries the traditional PKWARE key schedule: InitCryptKeys runs each password byte through
 * UpdateCryptKeys from the start values, DecryptMask derives a keystream byte from the third key,
 * and DecryptBuffer applies it byte by byte. CheckEncryptionHeader ties these into one password
 * try against an entry's header.
 */
#include "archive/crypt.h"

#include "archive/package_format.h"

void InitCryptKeys(Decryption& d, const Text& password) {
  d.CryptKeys[0] = CryptKey0Start;
  d.CryptKeys[1] = CryptKey1Start;
  d.CryptKeys[2] = CryptKey2Start;
  for (int i = 0; i < password.len; ++i) UpdateCryptKeys(d, static_cast<uint8_t>(password.s[i]));
}

// key1's product wraps modulo 2^32, as the unsigned arithmetic does.
void UpdateCryptKeys(Decryption& d, uint8_t plain) {
  d.CryptKeys[0] = CrcUpdateByte(*d.Crc, plain, d.CryptKeys[0]);
  d.CryptKeys[1] = (d.CryptKeys[1] + (d.CryptKeys[0] & 0xFF)) * CryptKey1Multiplier + 1;
  d.CryptKeys[2] = CrcUpdateByte(*d.Crc, static_cast<uint8_t>(d.CryptKeys[1] >> 24), d.CryptKeys[2]);
}

uint8_t DecryptMask(const Decryption& d) {
  uint32_t t = (d.CryptKeys[2] & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void DecryptBuffer(Decryption& d, uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // The mask comes from the keys as they stand before this byte; the keys then advance with
    // data[i], which is by now the plaintext byte.
    data[i] ^= DecryptMask(d);
    UpdateCryptKeys(d, data[i]);
  }
}

bool CheckEncryptionHeader(Decryption& d, uint8_t* block, uint8_t length, uint16_t flags, const Text& password,
                           uint32_t timeAndDate, uint32_t crc) {
  if (password.len == 0) return false;
  InitCryptKeys(d, password);
  // Decrypts a copy, so the stored header in the block's upper half stays as read for the next
  // password tried.
  for (uint8_t i = 0; i < length; ++i) {
    block[i] = block[length + i];
  }
  DecryptBuffer(d, block, length);
  uint8_t check = block[length - 1];
  if (flags & EntryHasDescriptor) return check == static_cast<uint8_t>(timeAndDate >> 8);
  return check == static_cast<uint8_t>(crc >> 24);
}
