#include "archive/crc32.h"

#include "platform/platform.h"
#include "startup/global_state.h"

// Slicing by sixteen: CrcSlices[k][n] is the register after n is followed
// by k zero bytes, so sixteen independent table lookups advance the
// register by sixteen bytes at once instead of one dependent lookup per
// byte. Built from CrcTable at start-up; zero-initialised, so it costs the
// stub no file bytes.
constexpr int CrcSliceCount = 16;
static uint32_t CrcSlices[CrcSliceCount][256];

void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; ++n) CrcTable[n] = CrcTableEntry(n);
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = CrcTable[n];
    CrcSlices[0][n] = c;
    for (int k = 1; k < CrcSliceCount; ++k) {
      c = CrcTable[c & 0xFF] ^ (c >> 8);
      CrcSlices[k][n] = c;
    }
  }
}

uint32_t CrcUpdateByte(uint8_t b, uint32_t crc) { return CrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

void CrcUpdateBuffer(const uint8_t* data, int32_t count, uint32_t& crc) {
  uint32_t c = crc;
  for (; count >= CrcSliceCount; count -= CrcSliceCount, data += CrcSliceCount) {
    uint32_t a, b, d, e;  // little-endian, as every machine this runs on
    CopyBytes(&a, data, 4);
    CopyBytes(&b, data + 4, 4);
    CopyBytes(&d, data + 8, 4);
    CopyBytes(&e, data + 12, 4);
    a ^= c;
    // Byte j of the sixteen is followed by 15 - j more: it takes slice 15 - j.
    c = CrcSlices[15][a & 0xFF] ^ CrcSlices[14][(a >> 8) & 0xFF] ^ CrcSlices[13][(a >> 16) & 0xFF] ^
        CrcSlices[12][a >> 24] ^ CrcSlices[11][b & 0xFF] ^ CrcSlices[10][(b >> 8) & 0xFF] ^
        CrcSlices[9][(b >> 16) & 0xFF] ^ CrcSlices[8][b >> 24] ^ CrcSlices[7][d & 0xFF] ^
        CrcSlices[6][(d >> 8) & 0xFF] ^ CrcSlices[5][(d >> 16) & 0xFF] ^ CrcSlices[4][d >> 24] ^
        CrcSlices[3][e & 0xFF] ^ CrcSlices[2][(e >> 8) & 0xFF] ^ CrcSlices[1][(e >> 16) & 0xFF] ^
        CrcSlices[0][e >> 24];
  }
  for (int32_t i = 0; i < count; ++i) c = CrcUpdateByte(data[i], c);
  crc = c;
}
