#include "archive/crc32.h"

#include <cpuid.h>
#include <immintrin.h>

#include "archive/package_format.h"
#include "platform/platform.h"

// Carry-less multiplication (PCLMULQDQ), where the processor has it, folds
// 64 bytes per step. The CRC of a message depends only on the message
// polynomial modulo P, so a 16-byte block A followed, N bits further on, by
// a block B may be replaced by (A * x^N mod P) XOR B. With A split into
// halves, A * x^N = A_high * x^(N+64) + A_low * x^N, and each half times a
// constant below 2^32 still fits a 16-byte block. Folding leaves one block,
// which the tables finish. Blocks are read as the bytes lie: bit 0 of byte
// 0 is the highest power, so the low 64 bits of a register hold A_high, and
// the multiplier's result comes out one bit lower than the block's frame,
// which the constants make up by one power of x less.

// x^n mod P, placed for a reflected 64-bit multiplier: x^d at bit 63 - d.
static constexpr uint64_t FoldConstant(int n) {
  uint32_t r = 1;  // x^0, bit d holding x^d
  // 0x04C11DB7 is CrcPolynomial with its bits in the other order.
  for (int i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
  uint64_t k = 0;
  for (int d = 0; d < 32; ++d) k |= static_cast<uint64_t>((r >> d) & 1) << (63 - d);
  return k;
}

__attribute__((target("pclmul,sse2"))) static inline __m128i Fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

// Folds count (a multiple of 16, at least 64) bytes into one block and
// finishes it with the tables; crc goes into the first four bytes.
__attribute__((target("pclmul,sse2"))) static uint32_t FoldBuffer(const CrcTables& tables, const uint8_t* data,
                                                                  int32_t count, uint32_t crc) {
  const __m128i by4 = _mm_set_epi64x(static_cast<long long>(FoldConstant(4 * 128 - 1)),
                                     static_cast<long long>(FoldConstant(4 * 128 + 63)));
  const __m128i by1 = _mm_set_epi64x(static_cast<long long>(FoldConstant(128 - 1)),
                                     static_cast<long long>(FoldConstant(128 + 63)));
  const __m128i* p = reinterpret_cast<const __m128i*>(data);
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = _mm_loadu_si128(p + 1), x2 = _mm_loadu_si128(p + 2), x3 = _mm_loadu_si128(p + 3);
  p += 4;
  for (count -= 64; count >= 64; count -= 64, p += 4) {
    x0 = _mm_xor_si128(Fold(x0, by4), _mm_loadu_si128(p));
    x1 = _mm_xor_si128(Fold(x1, by4), _mm_loadu_si128(p + 1));
    x2 = _mm_xor_si128(Fold(x2, by4), _mm_loadu_si128(p + 2));
    x3 = _mm_xor_si128(Fold(x3, by4), _mm_loadu_si128(p + 3));
  }
  x1 = _mm_xor_si128(Fold(x0, by1), x1);
  x2 = _mm_xor_si128(Fold(x1, by1), x2);
  x3 = _mm_xor_si128(Fold(x2, by1), x3);
  for (; count >= 16; count -= 16, ++p) x3 = _mm_xor_si128(Fold(x3, by1), _mm_loadu_si128(p));
  uint8_t block[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block), x3);
  uint32_t c = 0;
  for (uint8_t b : block) c = CrcUpdateByte(tables, b, c);
  return c;
}

static bool ProcessorHasCarrylessMultiply() {
  unsigned eax, ebx, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) && (edx & bit_SSE2);
}

bool UseCarrylessMultiply(CrcTables& tables, bool wanted) {
  tables.CarrylessMultiply = wanted && ProcessorHasCarrylessMultiply();
  return tables.CarrylessMultiply;
}

void BuildCrcTables(CrcTables& tables) {
  UseCarrylessMultiply(tables, true);
  for (uint32_t n = 0; n < 256; ++n) tables.CrcTable[n] = CrcTableEntry(n);
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = tables.CrcTable[n];
    tables.Slices[0][n] = c;
    for (int k = 1; k < CrcSliceCount; ++k) {
      c = tables.CrcTable[c & 0xFF] ^ (c >> 8);
      tables.Slices[k][n] = c;
    }
  }
}

uint32_t CrcUpdateByte(const CrcTables& tables, uint8_t b, uint32_t crc) {
  return tables.CrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

void CrcUpdateBuffer(const CrcTables& tables, const uint8_t* data, int32_t count, uint32_t& crc) {
  uint32_t c = crc;
  if (tables.CarrylessMultiply && count >= 64) {
    int32_t folded = count & ~15;
    c = FoldBuffer(tables, data, folded, c);
    data += folded;
    count -= folded;
  }
  const uint32_t(*slices)[256] = tables.Slices;
  for (; count >= CrcSliceCount; count -= CrcSliceCount, data += CrcSliceCount) {
    uint32_t a, b, d, e;  // little-endian, as every machine this runs on
    CopyBytes(&a, data, 4);
    CopyBytes(&b, data + 4, 4);
    CopyBytes(&d, data + 8, 4);
    CopyBytes(&e, data + 12, 4);
    a ^= c;
    // Byte j of the sixteen is followed by 15 - j more: it takes slice 15 - j.
    c = slices[15][a & 0xFF] ^ slices[14][(a >> 8) & 0xFF] ^ slices[13][(a >> 16) & 0xFF] ^ slices[12][a >> 24] ^
        slices[11][b & 0xFF] ^ slices[10][(b >> 8) & 0xFF] ^ slices[9][(b >> 16) & 0xFF] ^ slices[8][b >> 24] ^
        slices[7][d & 0xFF] ^ slices[6][(d >> 8) & 0xFF] ^ slices[5][(d >> 16) & 0xFF] ^ slices[4][d >> 24] ^
        slices[3][e & 0xFF] ^ slices[2][(e >> 8) & 0xFF] ^ slices[1][(e >> 16) & 0xFF] ^ slices[0][e >> 24];
  }
  for (int32_t i = 0; i < count; ++i) c = CrcUpdateByte(tables, data[i], c);
  crc = c;
}
