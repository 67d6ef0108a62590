// The ZIP CRC-32 (CrcPolynomial of the package format). The register is
// started and complemented by the caller, not here. The tables are built
// once and only read afterwards, so any number of callers may share them.
#pragma once

#include <cstdint>

// Slicing by sixteen: Slices[k][n] is the register after n is followed by k
// zero bytes, so sixteen independent table lookups advance the register by
// sixteen bytes at once instead of one dependent lookup per byte.
constexpr int CrcSliceCount = 16;

struct CrcTables {
  uint32_t CrcTable[256];
  uint32_t Slices[CrcSliceCount][256];
  bool CarrylessMultiply;  // fold 64 bytes per step with PCLMULQDQ
};

// Fills the tables, and takes the carry-less multiplication where the
// processor has it.
void BuildCrcTables(CrcTables& tables);
// Tests run the table method on a processor that has the multiplication
// too. Returns whether the multiplication is in use after the call.
bool UseCarrylessMultiply(CrcTables& tables, bool wanted);
uint32_t CrcUpdateByte(const CrcTables& tables, uint8_t b, uint32_t crc);
void CrcUpdateBuffer(const CrcTables& tables, const uint8_t* data, int32_t count, uint32_t& crc);
