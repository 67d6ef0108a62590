#include "archive/crc32.h"

#include "platform/platform.h"
#include "startup/global_state.h"

// Slicing by eight: CrcSlices[k][n] is the register after n is followed by
// k zero bytes, so eight table lookups advance the register by eight bytes
// at once instead of one lookup per byte. Built from CrcTable at start-up;
// zero-initialised, so it costs the stub no file bytes.
static uint32_t CrcSlices[8][256];

void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; ++n) CrcTable[n] = CrcTableEntry(n);
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = CrcTable[n];
    CrcSlices[0][n] = c;
    for (int k = 1; k < 8; ++k) {
      c = CrcTable[c & 0xFF] ^ (c >> 8);
      CrcSlices[k][n] = c;
    }
  }
}

uint32_t CrcUpdateByte(uint8_t b, uint32_t crc) { return CrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

void CrcUpdateBuffer(const uint8_t* data, int32_t count, uint32_t& crc) {
  uint32_t c = crc;
  for (; count >= 8; count -= 8, data += 8) {
    uint32_t low, high;  // little-endian, as every machine this runs on
    CopyBytes(&low, data, 4);
    CopyBytes(&high, data + 4, 4);
    low ^= c;
    c = CrcSlices[7][low & 0xFF] ^ CrcSlices[6][(low >> 8) & 0xFF] ^ CrcSlices[5][(low >> 16) & 0xFF] ^
        CrcSlices[4][low >> 24] ^ CrcSlices[3][high & 0xFF] ^ CrcSlices[2][(high >> 8) & 0xFF] ^
        CrcSlices[1][(high >> 16) & 0xFF] ^ CrcSlices[0][high >> 24];
  }
  for (int32_t i = 0; i < count; ++i) c = CrcUpdateByte(data[i], c);
  crc = c;
}
