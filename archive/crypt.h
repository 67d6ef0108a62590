// Traditional PKWARE decryption. Three 32-bit keys advance with every
// plaintext byte; the keystream byte comes from the third. An encrypted
// entry's data starts with a 12-byte encryption header whose last byte,
// once decrypted, must equal a check byte the extractor knows: the high
// byte of the entry's CRC-32, or, when the entry leaves its CRC to a data
// descriptor (flag bit 3), the high byte of its modification time. About
// one wrong password in 256 passes that test; the CRC-32 of the output
// catches it later.
#pragma once

#include <cstdint>

#include "archive/crc32.h"
#include "paths/text.h"

// The 24-byte block in which an encryption header is tested: bytes 12 to
// 23 hold it as read, CheckEncryptionHeader writes the decrypted header to
// bytes 0 to 11 and never changes the stored half, so one block serves for
// every password tried on the entry.
constexpr uint32_t HeaderBlockSize = 24;

// The keys of one entry, and the CRC tables their schedule steps through.
struct Decryption {
  const CrcTables* Crc;
  uint32_t CryptKeys[3];
};

void InitCryptKeys(Decryption& d, const Text& password);
void UpdateCryptKeys(Decryption& d, uint8_t plain);
uint8_t DecryptMask(const Decryption& d);
// Decrypts in place, first byte to last, advancing the keys with each
// plaintext byte.
void DecryptBuffer(Decryption& d, uint8_t* data, uint32_t count);

// True when the password is taken for the entry; the keys then stand at
// its first data byte. An empty password is never tried.
bool CheckEncryptionHeader(Decryption& d, uint8_t* block, uint8_t length, uint16_t flags, const Text& password,
                           uint32_t timeAndDate, uint32_t crc);
