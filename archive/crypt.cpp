#include "archive/crypt.h"

#include "archive/crc32.h"
#include "startup/global_state.h"

void InitCryptKeys(const Text& password) {
  CryptKeys[0] = CryptKey0Start;
  CryptKeys[1] = CryptKey1Start;
  CryptKeys[2] = CryptKey2Start;
  for (int i = 0; i < password.len; ++i) UpdateCryptKeys(static_cast<uint8_t>(password.s[i]));
}

// key1's product wraps modulo 2^32, as the unsigned arithmetic does.
void UpdateCryptKeys(uint8_t plain) {
  CryptKeys[0] = CrcUpdateByte(plain, CryptKeys[0]);
  CryptKeys[1] = (CryptKeys[1] + (CryptKeys[0] & 0xFF)) * CryptKey1Multiplier + 1;
  CryptKeys[2] = CrcUpdateByte(static_cast<uint8_t>(CryptKeys[1] >> 24), CryptKeys[2]);
}

uint8_t DecryptMask() {
  uint32_t t = (CryptKeys[2] & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void DecryptBuffer(uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    data[i] ^= DecryptMask();
    UpdateCryptKeys(data[i]);
  }
}

bool CheckEncryptionHeader(uint8_t* block, uint8_t length, uint16_t flags, const Text& password, uint32_t timeAndDate,
                           uint32_t crc) {
  if (password.len == 0) return false;
  InitCryptKeys(password);
  for (uint8_t i = 0; i < length; ++i) {
    block[i] = block[length + i];
  }
  DecryptBuffer(block, length);
  uint8_t check = block[length - 1];
  if (flags & EntryHasDescriptor) return check == static_cast<uint8_t>(timeAndDate >> 8);
  return check == static_cast<uint8_t>(crc >> 24);
}
