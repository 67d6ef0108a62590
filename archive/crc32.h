// The ZIP CRC-32 (CrcPolynomial of the package format). The
// register is started and complemented by the caller, not here.
#pragma once

#include <cstdint>

// Size of the block that holds CrcTable: 256 entries and 4 spare bytes.
constexpr uint32_t CrcTableBlockSize = 1028;

// Fills CrcTable, and beside it the tables that let CrcUpdateBuffer take
// eight bytes per step.
void BuildCrcTable();
// BuildCrcTable takes the carry-less multiplication where the processor has
// it; tests run the table method on such a processor too. Returns whether
// the multiplication is in use after the call.
bool UseCarrylessMultiply(bool wanted);
uint32_t CrcUpdateByte(uint8_t b, uint32_t crc);
void CrcUpdateBuffer(const uint8_t* data, int32_t count, uint32_t& crc);
