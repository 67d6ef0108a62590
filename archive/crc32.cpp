#include "archive/crc32.h"

#include "startup/global_state.h"

void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; ++n) CrcTable[n] = CrcTableEntry(n);
}

uint32_t CrcUpdateByte(uint8_t b, uint32_t crc) { return CrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

void CrcUpdateBuffer(const uint8_t* data, int32_t count, uint32_t& crc) {
  for (int32_t i = 0; i < count; ++i) crc = CrcUpdateByte(data[i], crc);
}
