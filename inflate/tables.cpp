// Decoding tables for canonical Huffman codes given by their code lengths
// (RFC 1951, section 3.2.2).
//
// A table of 2^j entries is indexed by the next j input bits. Codes arrive
// most significant bit first but the bits are taken least significant bit
// first, so a code is placed at its bit-reversed value, and a code shorter
// than the table fills every entry whose low bits equal it. Codes longer
// than the root's bits continue in sub-tables, each just large enough for
// the codes that share its prefix. The root never has more bits than the
// end-of-block code is long, so the end of a block is always found by the
// first lookup.
//
// Every table is allocated with one extra entry in front whose SubTable
// links to the table built before it, so one walk frees a code's tables.
#include "inflate/inflate.h"
#include "platform/platform.h"

namespace {

constexpr int MaxCodeLength = 16;
constexpr int MaxSymbols = 288;

CodeEntry* NewTable(uint32_t entries, TableChain& chain) {
  CodeEntry* block = static_cast<CodeEntry*>(MemAlloc((entries + 1) * sizeof(CodeEntry)));
  block[0].SubTable = chain;
  chain = block + 1;
  return block + 1;
}

}  // namespace

int BuildDecodeTable(const uint16_t* lengths, uint16_t n, uint16_t s, const uint16_t* base, const uint8_t* extra,
                     CodeEntry*& table, TableChain& chain, int32_t& bits) {
  const uint32_t el = n > 256 ? lengths[256] : MaxCodeLength;

  uint32_t c[MaxCodeLength + 1] = {};
  for (uint32_t i = 0; i < n; ++i) c[lengths[i]]++;
  if (c[0] == n) {
    table = nullptr;
    bits = 0;
    return InflateOk;
  }

  uint32_t k = 1;
  while (c[k] == 0) ++k;
  if (bits < static_cast<int32_t>(k)) bits = static_cast<int32_t>(k);
  uint32_t g = MaxCodeLength;
  while (c[g] == 0) --g;
  if (bits > static_cast<int32_t>(g)) bits = static_cast<int32_t>(g);

  // Count the patterns each length leaves free; fewer than none is an
  // oversubscribed code. The patterns left at the end become dummy codes of
  // the longest length, so that every table entry gets set.
  int32_t y = 1 << k;
  for (uint32_t j = k; j < g; ++j) {
    y -= static_cast<int32_t>(c[j]);
    if (y < 0) return InflateBadCode;
    y <<= 1;
  }
  y -= static_cast<int32_t>(c[g]);
  if (y < 0) return InflateBadCode;
  c[g] += static_cast<uint32_t>(y);

  // The symbols sorted by length, in symbol order within a length.
  uint32_t x[MaxCodeLength + 1];
  x[1] = 0;
  for (uint32_t j = 2; j <= g; ++j) x[j] = x[j - 1] + c[j - 1];
  uint16_t v[MaxSymbols + 1];
  for (uint32_t i = 0; i < n; ++i) {
    if (lengths[i] != 0) v[x[lengths[i]]++] = static_cast<uint16_t>(i);
  }
  const uint32_t realCodes = n - c[0];

  // Place the codes in order of length. Level h is the table currently
  // open at depth h, l[h] its index bits, u[h] the table itself; w is the
  // number of bits the levels above the current one resolve.
  int32_t lStore[MaxCodeLength + 2] = {};
  int32_t* l = lStore + 1;  // l[-1] = 0: no bits above the root
  CodeEntry* u[MaxCodeLength + 1] = {};
  int h = -1;
  uint32_t w = 0;
  x[0] = 0;
  uint32_t i = 0;  // the current code, bit-reversed
  uint32_t p = 0;  // the next symbol in v
  uint32_t z = 0;  // entries in the table opened last
  table = nullptr;
  CodeEntry r = {};
  for (; k <= g; ++k) {
    for (uint32_t a = c[k]; a-- > 0;) {
      while (k > w + static_cast<uint32_t>(l[h])) {
        w += static_cast<uint32_t>(l[h]);
        ++h;
        z = g - w;
        if (z > static_cast<uint32_t>(bits)) z = static_cast<uint32_t>(bits);
        // Grow the new table a bit at a time while the codes of the next
        // lengths still leave some of its patterns free, up to z bits.
        uint32_t j = k - w;
        uint32_t f = 1u << j;
        if (f > a + 1) {
          f -= a + 1;
          uint32_t m = k;
          while (++j < z) {
            f <<= 1;
            if (f <= c[++m]) break;
            f -= c[m];
          }
        }
        if (w + j > el && w < el) j = el - w;
        z = 1u << j;
        l[h] = static_cast<int32_t>(j);
        u[h] = NewTable(z, chain);
        if (!table) table = u[h];
        if (h > 0) {
          x[h] = i;
          r.Op = static_cast<uint8_t>(OpLiteral + j);
          r.Bits = static_cast<uint8_t>(l[h - 1]);
          r.SubTable = u[h];
          u[h - 1][(i & ((1u << w) - 1)) >> (w - static_cast<uint32_t>(l[h - 1]))] = r;
        }
      }

      r.Bits = static_cast<uint8_t>(k - w);
      if (p >= realCodes) {
        r.Op = OpInvalid;  // Value stays that of the last real code
      } else {
        const uint32_t sym = v[p++];
        if (sym < s) {
          r.Op = sym < 256 ? OpLiteral : OpEndOfBlock;
          r.Value = static_cast<uint16_t>(sym);
        } else {
          r.Op = extra[sym - s];
          r.Value = base[sym - s];
        }
      }

      const uint32_t f = 1u << (k - w);
      for (uint32_t j = i >> w; j < z; j += f) u[h][j] = r;

      // The next code of this length, bit-reversed: add one from the top.
      uint32_t j = 1u << (k - 1);
      while (i & j) {
        i ^= j;
        j >>= 1;
      }
      i ^= j;

      // Leave the levels whose tables are now full.
      while ((i & ((1u << w) - 1)) != x[h]) {
        --h;
        w -= static_cast<uint32_t>(l[h]);
      }
    }
  }

  bits = l[0];
  return (y != 0 && g != 1) ? InflateDataError : InflateOk;
}

int FreeDecodeTables(TableChain head) {
  while (head) {
    CodeEntry* block = head - 1;
    head = block->SubTable;
    MemFree(block);
  }
  return 0;
}
