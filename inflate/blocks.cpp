// Block decoding and the driver of one deflate stream (RFC 1951, 3.2.3 to
// 3.2.7).
//
// Huffman-coded data is decoded on two paths that give the same bytes and
// the same results. The careful path takes the input a byte at a time
// through NeedBits, looks codes up in the decoding tables and writes
// through PutWindowByte; it handles the end of the input, the end of the
// window and matches whose source wraps around it. The fast path runs while
// at least 16 input bytes are buffered and a longest match still fits below
// the end of the window: it keeps the bits in a register as wide as the
// machine's and refills it a word at a time, looks codes up in flat copies
// of the tables, and copies matches a word at a time.
#include "inflate/inflate.h"
#include "platform/platform.h"

// Lengths 3-258 and distances 1-32,768 (RFC 1951, 3.2.5).
const uint16_t LengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const uint16_t DistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,   33,
                                   49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
                                   2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
const uint8_t DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                   7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};

namespace {

const uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr int MaxLengthCodes = 288 + 32 + 1;
constexpr uint32_t MaxMatch = 258;
constexpr uint32_t MaxDistance = 32768;

int Fail(InflateState& s, InflateFailure why, int result) {
  s.Failure = why;
  return result;
}

int Exhausted(InflateState& s) { return Fail(s, InflateFailure::InputExhausted, InflateDataError); }

// Takes n bits that NeedBits has loaded; false when some of them lie past
// the end of the input.
bool TakeBits(InflateState& s, uint16_t n) {
  if (n + s.PaddingBits > s.BitCount) return false;
  DumpBits(s, n);
  return true;
}

bool ReadBits(InflateState& s, uint16_t n, uint32_t& value) {
  NeedBits(s, n);
  value = s.BitBuffer & BitMask[n];
  return TakeBits(s, n);
}

// ---- match copies ------------------------------------------------------

inline void CopyWord(uint8_t* to, const uint8_t* from) {
  uint64_t word;
  CopyBytes(&word, from, sizeof word);
  CopyBytes(to, &word, sizeof word);
}

// Copies n bytes forward, each written byte visible to later reads, as a
// back-reference needs. When source and destination are 8 or more bytes
// apart, a word never reads a byte this copy still has to write, so whole
// words are safe; the last word is placed to end exactly at n and may
// rewrite bytes already right. Most matches are short: below 8 bytes one
// word is copied all the same, and the bytes it wrote behind the match,
// history still to be read in a window that wraps, are put back.
inline void CopyMatchBytes(uint8_t* to, const uint8_t* from, uint32_t n, uint32_t gap) {
  if (gap >= 8 && n >= 8) {
    CopyWord(to, from);
    for (uint32_t i = 8; i + 8 < n; i += 8) CopyWord(to + i, from + i);
    CopyWord(to + n - 8, from + n - 8);
  } else if (gap >= 8) {
    uint64_t behind;
    CopyBytes(&behind, to + n, 8);
    CopyWord(to, from);
    CopyBytes(to + n, &behind, 8);
  } else if (from + 1 == to) {
    FillBytes(to, *from, n);  // a run of one byte
  } else {
    for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// The copy of a back-reference in pieces that each end at the end of the
// window, flushing it when it fills. dist has been checked against the
// history the window holds.
void CopyMatch(InflateState& s, uint32_t dist, uint32_t n) {
  uint32_t d = static_cast<uint16_t>(s.WindowPos - dist);
  do {
    d &= 0x7FFF;
    uint32_t e = InflateWindowSize - (d > s.WindowPos ? d : s.WindowPos);
    if (e > n) e = n;
    n -= e;
    if (static_cast<int32_t>(s.WindowPos - d) >= static_cast<int32_t>(e)) {
      CopyBytes(s.Window + s.WindowPos, s.Window + d, e);  // no overlap: one block move
    } else {
      const uint32_t gap = d > s.WindowPos ? d - s.WindowPos : s.WindowPos - d;
      CopyMatchBytes(s.Window + s.WindowPos, s.Window + d, e, gap);
    }
    s.WindowPos = static_cast<uint16_t>(s.WindowPos + e);
    d += e;
    if (s.WindowPos == InflateWindowSize) {
      FlushWindow(s, InflateWindowSize);
      s.WindowPos = 0;
    }
  } while (n != 0);
}

// How far back a match may reach: only into bytes this entry has written.
inline uint32_t History(const InflateState& s) { return s.WindowWrapped ? MaxDistance : s.WindowPos; }

// ---- the careful path -----------------------------------------------------

constexpr int Continue = -1;

// Looks up one code with NeedBits and follows sub-tables; null with the
// result set when the code is invalid or runs past the input.
const CodeEntry* CarefulLookup(InflateState& s, const CodeEntry* table, int32_t bits, int& result) {
  NeedBits(s, static_cast<uint16_t>(bits));
  const CodeEntry* t = &table[s.BitBuffer & BitMask[bits]];
  for (;;) {
    if (!TakeBits(s, t->Bits)) {
      result = Exhausted(s);
      return nullptr;
    }
    if (t->Op == OpInvalid) {
      result = Fail(s, InflateFailure::InvalidCode, InflateDataError);
      return nullptr;
    }
    if (t->Op <= OpLiteral) return t;
    const uint16_t e = static_cast<uint16_t>(t->Op - OpLiteral);
    NeedBits(s, e);
    t = &t->SubTable[s.BitBuffer & BitMask[e]];
  }
}

// One literal, end of block or match, byte-wise input and output.
int CarefulSymbol(InflateState& s, const CodeEntry* lt, const CodeEntry* dt, int32_t lb, int32_t db) {
  int result = Continue;
  const CodeEntry* t = CarefulLookup(s, lt, lb, result);
  if (!t) return result;
  if (t->Op == OpLiteral) {
    PutWindowByte(s, static_cast<uint8_t>(t->Value));
    return Continue;
  }
  if (t->Op == OpEndOfBlock) return InflateOk;
  uint32_t extra;
  if (!ReadBits(s, t->Op, extra)) return Exhausted(s);
  const uint32_t n = t->Value + extra;

  if (!dt) return Fail(s, InflateFailure::NoTable, InflateDataError);
  t = CarefulLookup(s, dt, db, result);
  if (!t) return result;
  if (!ReadBits(s, t->Op, extra)) return Exhausted(s);
  const uint32_t dist = t->Value + extra;
  if (dist > History(s)) return Fail(s, InflateFailure::DistanceTooFar, InflateDataError);
  CopyMatch(s, dist, n);
  return Continue;
}

// ---- the fast path --------------------------------------------------------

// The widest register: 64 bits on the host, 32 in the stub. The host
// tests build the 32-bit form too, with QELP_INFLATE_WORD_BITS=32.
#if defined(QELP_INFLATE_WORD_BITS) && QELP_INFLATE_WORD_BITS == 32
using BitWord = uint32_t;
#else
using BitWord = uintptr_t;
#endif
constexpr uint32_t WordBits = sizeof(BitWord) * 8;
constexpr uint32_t FastInputMargin = 16;  // bytes a round of refills may read
// A longest match from here stays below the end of the window, so the
// fast path never flushes.
constexpr uint32_t FastWindowEnd = InflateWindowSize - MaxMatch;

inline BitWord LoadWord(const uint8_t* p) {
  BitWord w;
  CopyBytes(&w, p, sizeof w);
  return w;  // little-endian, as every machine this runs on
}

struct FastBits {
  BitWord buffer;
  uint32_t count;
  const uint8_t* in;

  // Tops the buffer up to at least WordBits - 8 bits with one load. The
  // bits loaded above count belong to the byte not yet counted and are
  // loaded again, identically, by the next refill.
  void Refill() {
    buffer |= LoadWord(in) << count;
    in += (WordBits - 1 - count) >> 3;
    count |= WordBits - 8;
  }
  void Drop(uint32_t n) {
    buffer >>= n;
    count -= n;
  }
  // The n bits above the first skip, without a table load in the chain.
  uint32_t Peek(uint32_t skip, uint32_t n) const {
    return static_cast<uint32_t>(buffer >> skip) & ((1u << n) - 1);
  }
  // Takes a code of codeBits and the extra bits behind it in one shift;
  // returns the extra bits.
  uint32_t TakeExtra(uint32_t codeBits, uint32_t extraBits) {
    const uint32_t extra = Peek(codeBits, extraBits);
    Drop(codeBits + extraBits);
    return extra;
  }
};

// Follows sub-tables from a root entry; the bits for a whole code of up to
// 15 bits are in the buffer.
inline const CodeEntry* FastWalk(FastBits& b, const CodeEntry* t) {
  while (t->Op > OpLiteral && t->Op != OpInvalid) {
    b.Drop(t->Bits);
    t = &t->SubTable[b.Peek(0, t->Op - OpLiteral)];
  }
  return t;
}

// Flat copies of a block's codes for the fast path: 2^11 entries of 4
// bytes for literals and lengths, 2^8 for distances, each the final entry
// the tables give for that many bits, with the code's whole length in its
// low byte, Op in the next and Value above. The root tables resolve up to 9
// and 6 bits in one lookup; the flat copies add the codes of 10 and 11, or
// 7 and 8 bits, which need a sub-table there, and their entries are a
// quarter the size. Longer codes are marked for the tables.
constexpr uint32_t PackedLiteralBits = 11;
constexpr uint32_t PackedDistanceBits = 8;
constexpr uint32_t OpUseTables = 0xFE;

inline uint32_t Pack(uint32_t bits, uint32_t op, uint32_t value) { return bits | op << 8 | value << 16; }
// Tests on the whole word, and a length masked to 6 bits, which a shift
// of the bit buffer takes as it is: fewer steps between two lookups.
inline bool IsPackedLiteral(uint32_t e) { return (e & 0xFF00) == OpLiteral << 8; }
inline uint32_t PackedLength(uint32_t e) { return e & 63; }

void BuildPackedTable(uint32_t* packed, uint32_t packedBits, const CodeEntry* table, int32_t bits) {
  const uint32_t entries = 1u << packedBits;
  if (!table) {
    for (uint32_t i = 0; i < entries; ++i) packed[i] = Pack(0, OpUseTables, 0);
    return;
  }
  // The root entry of x stands for every index whose low bits are x: a code
  // it resolves fills them with one value; a link decides per index. A root
  // wider than the flat table (the shortest code is longer) leaves it all
  // to the tables.
  const uint32_t rootBits = static_cast<uint32_t>(bits);
  const uint32_t step = 1u << rootBits;
  for (uint32_t x = 0; x < step && x < entries; ++x) {
    const CodeEntry& e = table[x];
    if (e.Op <= OpLiteral || e.Op == OpInvalid) {
      const uint32_t value = e.Bits <= packedBits ? Pack(e.Bits, e.Op, e.Value) : Pack(0, OpUseTables, 0);
      for (uint32_t i = x; i < entries; i += step) packed[i] = value;
      continue;
    }
    const uint32_t subMask = (1u << (e.Op - OpLiteral)) - 1;
    for (uint32_t i = x; i < entries; i += step) {
      const CodeEntry& f = e.SubTable[(i >> rootBits) & subMask];
      const uint32_t length = e.Bits + f.Bits;
      const bool resolved = (f.Op <= OpLiteral || f.Op == OpInvalid) && length <= packedBits;
      packed[i] = resolved ? Pack(length, f.Op, f.Value) : Pack(0, OpUseTables, 0);
    }
  }
}

// A block's codes as the fast path looks them up: the flat tables first,
// the decoding tables for codes longer than those resolve.
struct FastCodeTables {
  const uint32_t* literals;
  const uint32_t* distances;
  const CodeEntry* literalTable;
  const CodeEntry* distanceTable;
  BitWord literalMask;
  BitWord distanceMask;

  uint32_t LiteralEntry(const FastBits& b) const { return literals[b.buffer & ((1u << PackedLiteralBits) - 1)]; }
};

// What one refill covers: the only place where the word width shows. A
// refill makes at least WordBits - 8 bits takeable (56 or 24), and all
// WordBits bits of the buffer are input, so a lookup may see past them.
// - 64 bits: a whole match (a length code and its extra bits, 15 + 5, and
//   a distance code and its extra bits, 15 + 13: 48 bits) or three
//   literals of the flat table (33 bits); the next entry, looked up with
//   the 16 or more bits still in the buffer, is good after the refill.
// - 32 bits: a length code with its extra bits (20), or a distance code
//   (15), or its extra bits (13), or one literal; the next entry is looked
//   up again after each refill.
constexpr bool WideRefill = WordBits >= 64;
constexpr uint32_t LiteralsPerRefill = WideRefill ? 3 : 1;

// After the refill that starts a round: the entry looked up ahead, or the
// same lookup again where the look-ahead may have lacked bits.
inline uint32_t EntryAfterRefill(const FastCodeTables& codes, const FastBits& b, uint32_t ahead) {
  return WideRefill ? ahead : codes.LiteralEntry(b);
}

inline void RefillBeforeDistance(FastBits& b) {
  if (!WideRefill) b.Refill();
}

inline uint32_t TakeDistanceExtra(FastBits& b, uint32_t codeBits, uint32_t extraBits) {
  if (!WideRefill) {
    b.Drop(codeBits);
    b.Refill();
    codeBits = 0;
  }
  return b.TakeExtra(codeBits, extraBits);
}

// A decoded symbol: its Op, the bits of its code not yet dropped, Value.
struct Symbol {
  uint32_t op;
  uint32_t bits;
  uint32_t value;
};

inline Symbol Unpack(uint32_t e) { return {(e >> 8) & 0xFF, e & 0xFF, e >> 16}; }
inline Symbol FromTables(const CodeEntry* t) { return {t->Op, t->Bits, t->Value}; }

// The literal/length symbol of flat entry e, from the tables when its code
// is longer than the flat table resolves.
inline Symbol LiteralOrLength(const FastCodeTables& codes, FastBits& b, uint32_t e) {
  if (((e >> 8) & 0xFF) != OpUseTables) return Unpack(e);
  return FromTables(FastWalk(b, &codes.literalTable[b.buffer & codes.literalMask]));
}

// The distance symbol at the buffer, from the tables when its code is
// longer than the flat table resolves or invalid.
inline Symbol Distance(const FastCodeTables& codes, FastBits& b) {
  const uint32_t e = codes.distances[b.buffer & ((1u << PackedDistanceBits) - 1)];
  if (((e >> 8) & 0xFF) <= OpLiteral) return Unpack(e);
  return FromTables(FastWalk(b, &codes.distanceTable[b.buffer & codes.distanceMask]));
}

// Leaves the fast path: the whole bytes read ahead that are still in the
// input buffer go back, so what stays in the bit buffer is at most what the
// careful path had loaded.
void HandBack(InflateState& s, FastBits b, uint32_t pos) {
  const uint8_t* const start = s.InputBuffer;
  uint32_t back = b.count >> 3;
  if (back > static_cast<uint32_t>(b.in - start)) back = static_cast<uint32_t>(b.in - start);
  b.in -= back;
  b.count -= back * 8;
  s.BitBuffer = static_cast<uint32_t>(b.buffer & ((static_cast<BitWord>(1) << b.count) - 1));
  s.BitCount = static_cast<uint16_t>(b.count);
  s.InputPos = static_cast<uint16_t>(b.in - start);
  s.WindowPos = static_cast<uint16_t>(pos);
}

// Literals, lengths and distances of a Huffman block (RFC 1951, 3.2.5)
// while the input and the window leave room for a longest symbol: at least
// 16 input bytes buffered, and a longest match below the end of the
// window. Continue when they no longer do, with the whole bytes it read
// ahead given back; the end of block or the block's first fault otherwise.
int FastCodes(InflateState& s, const FastCodeTables codes) {
  const uint8_t* const inEnd = s.InputBuffer + s.InputCount;
  FastBits b = {s.BitBuffer, s.BitCount, s.InputBuffer + s.InputPos};
  uint8_t* const window = s.Window;
  uint32_t pos = s.WindowPos;
  const uint32_t wrappedHistory = s.WindowWrapped ? MaxDistance : 0;  // the fast path never flushes
  int result = Continue;

  // The entry of the next symbol is looked up as soon as the bits of the
  // one before are dropped, so its load overlaps the work on that one.
  if (static_cast<uint32_t>(inEnd - b.in) >= FastInputMargin) b.Refill();
  uint32_t e = codes.LiteralEntry(b);
  while (static_cast<uint32_t>(inEnd - b.in) >= FastInputMargin && pos < FastWindowEnd) {
    b.Refill();  // leaves the bits e was looked up with as they are
    e = EntryAfterRefill(codes, b, e);
    if (IsPackedLiteral(e)) {
      // Literals come in runs: as many as one refill covers, in a row. Written
      // out on purpose: as a loop, or a function of its own, GCC -O2 kept
      // fewer of this loop's values in registers and it ran measurably slower.
      b.Drop(PackedLength(e));
      window[pos++] = static_cast<uint8_t>(e >> 16);
      e = codes.LiteralEntry(b);
      if (LiteralsPerRefill < 2 || !IsPackedLiteral(e)) continue;
      b.Drop(PackedLength(e));
      window[pos++] = static_cast<uint8_t>(e >> 16);
      e = codes.LiteralEntry(b);
      if (LiteralsPerRefill < 3 || !IsPackedLiteral(e)) continue;
      b.Drop(PackedLength(e));
      window[pos++] = static_cast<uint8_t>(e >> 16);
      e = codes.LiteralEntry(b);
      continue;
    }
    const Symbol code = LiteralOrLength(codes, b, e);
    if (code.op >= OpEndOfBlock) {  // rarer than a length: a literal from a long code, the end, an invalid code
      if (code.op == OpInvalid) {
        result = Fail(s, InflateFailure::InvalidCode, InflateDataError);
        break;
      }
      b.Drop(code.bits);
      if (code.op == OpEndOfBlock) {
        result = InflateOk;
        break;
      }
      window[pos++] = static_cast<uint8_t>(code.value);
      e = codes.LiteralEntry(b);
      continue;
    }
    const uint32_t n = code.value + b.TakeExtra(code.bits, code.op);

    if (!codes.distanceTable) {
      result = Fail(s, InflateFailure::NoTable, InflateDataError);
      break;
    }
    RefillBeforeDistance(b);
    const Symbol distance = Distance(codes, b);
    if (distance.op == OpInvalid) {
      result = Fail(s, InflateFailure::InvalidCode, InflateDataError);
      break;
    }
    const uint32_t dist = distance.value + TakeDistanceExtra(b, distance.bits, distance.op);

    // The source, in this round of the window or, taken modulo its size, in
    // the one before: whether a distance reaches past the current position
    // follows the data, so it is worked out without a branch.
    const uint32_t from = (pos - dist) & (InflateWindowSize - 1);
    if (dist > pos && dist > wrappedHistory) {
      result = Fail(s, InflateFailure::DistanceTooFar, InflateDataError);
      break;
    }
    // The next entry is looked up before the copy, so the load overlaps it.
    e = codes.LiteralEntry(b);
    if (from + n <= InflateWindowSize) {
      CopyMatchBytes(window + pos, window + from, n, dist <= pos ? dist : MaxDistance - dist);
      pos += n;
    } else {
      s.WindowPos = static_cast<uint16_t>(pos);
      CopyMatch(s, dist, n);  // the source wraps around the end of the window
      pos = s.WindowPos;
    }
  }

  HandBack(s, b, pos);
  return result;
}

}  // namespace

// ---- blocks ---------------------------------------------------------------

// Literals and matches up to the end-of-block code: 0 there, 1 on an
// invalid code, a missing table, a distance too far back or the end of the
// input.
int InflateCodes(InflateState& s, const CodeEntry* lt, const CodeEntry* dt, int32_t lb, int32_t db) {
  if (!lt) return Fail(s, InflateFailure::NoTable, InflateDataError);
  InflateWorkspace& w = *s.Workspace;
  BuildPackedTable(w.PackedLiterals, PackedLiteralBits, lt, lb);
  BuildPackedTable(w.PackedDistances, PackedDistanceBits, dt, db);
  const FastCodeTables codes = {w.PackedLiterals, w.PackedDistances, lt, dt, BitMask[lb], BitMask[db]};
  for (;;) {
    int result = FastCodes(s, codes);
    if (result != Continue) return result;
    result = CarefulSymbol(s, lt, dt, lb, db);
    if (result != Continue) return result;
  }
}

// A stored block: byte-aligned LEN, NLEN = ~LEN, then LEN bytes. The bytes
// the bit buffer holds go first; then whole runs are copied from the input
// buffer to the window.
int InflateStored(InflateState& s) {
  DumpBits(s, s.BitCount & 7);
  uint32_t len;
  if (!ReadBits(s, 16, len)) return Exhausted(s);
  NeedBits(s, 16);
  if (16 + s.PaddingBits > s.BitCount) return Exhausted(s);
  if ((s.BitBuffer & 0xFFFF) != (len ^ 0xFFFF)) return Fail(s, InflateFailure::StoredLengthCheck, InflateDataError);
  DumpBits(s, 16);

  while (len > 0) {
    if (s.BitCount == 0 && s.InputPos < s.InputCount) {
      uint32_t k = static_cast<uint32_t>(s.InputCount - s.InputPos);
      if (k > len) k = len;
      if (k > static_cast<uint32_t>(InflateWindowSize - s.WindowPos)) k = InflateWindowSize - s.WindowPos;
      CopyBytes(s.Window + s.WindowPos, s.InputBuffer + s.InputPos, k);
      s.InputPos = static_cast<uint16_t>(s.InputPos + k);
      s.WindowPos = static_cast<uint16_t>(s.WindowPos + k);
      len -= k;
      if (s.WindowPos == InflateWindowSize) {
        FlushWindow(s, InflateWindowSize);
        s.WindowPos = 0;
      }
    } else {
      uint32_t byte;
      if (!ReadBits(s, 8, byte)) return Exhausted(s);
      PutWindowByte(s, static_cast<uint8_t>(byte));
      --len;
    }
  }
  return InflateOk;
}

// The fixed codes of RFC 1951, 3.2.6, built into the workspace at its first
// fixed block and kept for every later one. The distance code has 30 codes
// of 5 bits, so it is incomplete by design and its two unused patterns are
// invalid.
int InflateFixed(InflateState& s) {
  InflateWorkspace& w = *s.Workspace;
  if (!w.FixedLiteralTable) {
    uint16_t lengths[288];
    int i = 0;
    for (; i < 144; ++i) lengths[i] = 8;
    for (; i < 256; ++i) lengths[i] = 9;
    for (; i < 280; ++i) lengths[i] = 7;
    for (; i < 288; ++i) lengths[i] = 8;
    w.FixedLiteralBits = 7;
    BuildDecodeTable(lengths, 288, 257, LengthBase, LengthExtra, w.FixedLiteralTable, w.FixedChain, w.FixedLiteralBits,
                     &w.FixedTables);
    for (i = 0; i < 30; ++i) lengths[i] = 5;
    w.FixedDistanceBits = 5;
    BuildDecodeTable(lengths, 30, 0, DistanceBase, DistanceExtra, w.FixedDistanceTable, w.FixedChain,
                     w.FixedDistanceBits, &w.FixedTables);
  }
  return InflateCodes(s, w.FixedLiteralTable, w.FixedDistanceTable, w.FixedLiteralBits, w.FixedDistanceBits);
}

namespace {

int TableFailure(InflateState& s, int result) {
  return Fail(s, result == InflateBadCode ? InflateFailure::OversubscribedCode : InflateFailure::IncompleteCode,
              result);
}

// The literal/length and distance code lengths, coded with the code-length
// code; repeats may run on from the one code into the other.
int ReadCodeLengths(InflateState& s, const CodeEntry* table, int32_t bits, uint16_t* length, uint32_t total) {
  if (!table) return Fail(s, InflateFailure::NoTable, InflateDataError);
  uint32_t i = 0;
  uint16_t prev = 0;
  while (i < total) {
    NeedBits(s, static_cast<uint16_t>(bits));
    const CodeEntry& t = table[s.BitBuffer & BitMask[bits]];
    if (!TakeBits(s, t.Bits)) return Exhausted(s);
    // The Op is not examined: a code-length code that is a single 1-bit
    // code decodes its unused pattern as that same symbol.
    const uint16_t sym = t.Value;
    if (sym < 16) {
      length[i++] = sym;
      prev = sym;
      continue;
    }
    uint32_t count;
    uint16_t value = 0;
    bool read;
    if (sym == 16) {
      read = ReadBits(s, 2, count);
      count += 3;
      value = prev;  // at the very start this repeats the length 0
    } else if (sym == 17) {
      read = ReadBits(s, 3, count);
      count += 3;
    } else {
      read = ReadBits(s, 7, count);
      count += 11;
    }
    if (!read) return Exhausted(s);
    if (i + count > total) return Fail(s, InflateFailure::RepeatPastEnd, InflateDataError);
    while (count-- > 0) length[i++] = value;
    prev = value;
  }
  return InflateOk;
}

}  // namespace

// A dynamic block (RFC 1951, 3.2.7): the code-length code, then the
// literal/length and distance codes it sends. Their tables are built in
// the workspace's room for one block's tables, which the next dynamic
// block takes over.
int InflateDynamic(InflateState& s) {
  uint32_t nl, nd, nb;
  if (!ReadBits(s, 5, nl) || !ReadBits(s, 5, nd) || !ReadBits(s, 4, nb)) return Exhausted(s);
  nl += 257;
  nd += 1;
  nb += 4;

  uint16_t length[MaxLengthCodes];
  for (uint32_t j = 0; j < 19; ++j) {
    uint32_t value = 0;
    if (j < nb && !ReadBits(s, 3, value)) return Exhausted(s);
    length[CodeLengthOrder[j]] = static_cast<uint16_t>(value);
  }

  TableSpace& space = s.Workspace->BlockTables;
  space.Used = 0;
  static const uint16_t noBase[31] = {};
  static const uint8_t noExtra[31] = {};
  int32_t bits = 7;
  CodeEntry* codeLengthTable;
  TableChain codeLengthChain = nullptr;
  int r = BuildDecodeTable(length, 19, 19, noBase, noExtra, codeLengthTable, codeLengthChain, bits, &space);
  if (r != InflateOk) {
    FreeDecodeTables(codeLengthChain);
    return TableFailure(s, r);
  }
  r = ReadCodeLengths(s, codeLengthTable, bits, length, nl + nd);
  FreeDecodeTables(codeLengthChain);
  if (r != InflateOk) return r;
  space.Used = 0;  // the code-length code is done with

  int32_t lbits = 9;
  CodeEntry* literalTable;
  TableChain literalChain = nullptr;
  r = BuildDecodeTable(length, static_cast<uint16_t>(nl), 257, LengthBase, LengthExtra, literalTable, literalChain,
                       lbits, &space);
  if (r != InflateOk) {
    FreeDecodeTables(literalChain);
    return TableFailure(s, r);
  }
  int32_t dbits = 6;
  CodeEntry* distanceTable = nullptr;
  TableChain distanceChain = nullptr;
  r = BuildDecodeTable(length + nl, static_cast<uint16_t>(nd), 0, DistanceBase, DistanceExtra, distanceTable,
                       distanceChain, dbits, &space);
  if (r == InflateBadCode) {  // an incomplete distance code is fine
    FreeDecodeTables(literalChain);
    return TableFailure(s, r);
  }
  r = InflateCodes(s, literalTable, distanceTable, lbits, dbits);
  FreeDecodeTables(literalChain);
  FreeDecodeTables(distanceChain);
  return r;
}

int InflateBlock(InflateState& s, bool& last) {
  uint32_t value;
  if (!ReadBits(s, 1, value)) return Exhausted(s);
  last = value != 0;
  if (!ReadBits(s, 2, value)) return Exhausted(s);
  switch (value) {
    case 0:
      return InflateStored(s);
    case 1:
      return InflateFixed(s);
    case 2:
      return InflateDynamic(s);
    default:
      return Fail(s, InflateFailure::ReservedBlockType, InflateBadCode);
  }
}

// ---- the workspace and the driver --------------------------------------------

namespace {

// The fixed literal/length code takes a root of 7 bits (128 entries) and 76
// sub-tables of 1 bit and 28 of 2 for its 8- and 9-bit codes: 392 entries
// and 105 chain links; the fixed distance code 32 entries and a link.
constexpr uint32_t FixedTableEntries = 392 + 105 + 32 + 1;
// The literal/length and distance tables of one dynamic block. With roots
// of 9 and 6 bits and codes of up to 15 bits, as encoders write them, they
// take about half of this: the most on the decoder's test streams from
// zlib (levels 0-9 and its strategies), libdeflate (1-12), zopfli and 7-Zip
// was 984 entries. A code that needs more, such as an incomplete distance
// code whose only code is 15 bits long (a root of 2^15 entries), gets its
// further tables from the heap for its block.
constexpr uint32_t BlockTableEntries = 2048;

TableSpace NewTableSpace(uint32_t entries) {
  return {static_cast<CodeEntry*>(MemAlloc(entries * sizeof(CodeEntry))), entries, 0};
}

}  // namespace

void CreateInflateWorkspace(InflateWorkspace& w) {
  FillBytes(&w, 0, sizeof w);
  // Two spare bytes behind the input, as the buffers have always had; eight
  // behind the window, which a short match copy at its end may read and
  // write back unchanged.
  w.InputBuffer = static_cast<uint8_t*>(MemAlloc(InflateInputSize + 2));
  w.Window = static_cast<uint8_t*>(MemAlloc(InflateWindowSize + 8));
  w.PackedLiterals = static_cast<uint32_t*>(MemAlloc((1u << PackedLiteralBits) * sizeof(uint32_t)));
  w.PackedDistances = static_cast<uint32_t*>(MemAlloc((1u << PackedDistanceBits) * sizeof(uint32_t)));
  w.FixedTables = NewTableSpace(FixedTableEntries);
  w.BlockTables = NewTableSpace(BlockTableEntries);
}

void FreeInflateWorkspace(InflateWorkspace& w) {
  FreeDecodeTables(w.FixedChain);
  MemFree(w.InputBuffer);
  MemFree(w.Window);
  MemFree(w.PackedLiterals);
  MemFree(w.PackedDistances);
  MemFree(w.FixedTables.Entries);
  MemFree(w.BlockTables.Entries);
  FillBytes(&w, 0, sizeof w);
}

void InflateBegin(InflateState& s, const InflateIo& io, InflateWorkspace& workspace) {
  FillBytes(&s, 0, sizeof s);
  s.Io = io;
  s.Workspace = &workspace;
  s.InputBuffer = workspace.InputBuffer;
  s.Window = workspace.Window;
}

int InflateStream(const InflateIo& io, InflateWorkspace& workspace, InflateFailure* failure) {
  InflateState s;
  InflateBegin(s, io, workspace);
  bool last = false;
  int result;
  do {
    result = InflateBlock(s, last);
  } while (result == InflateOk && !last);
  if (result == InflateOk && s.WindowPos > 0) {
    FlushWindow(s, s.WindowPos);
    s.WindowPos = 0;
  }
  if (failure) *failure = s.Failure;
  return result;
}

int InflateStream(const InflateIo& io, InflateFailure* failure) {
  InflateWorkspace workspace;
  CreateInflateWorkspace(workspace);
  const int result = InflateStream(io, workspace, failure);
  FreeInflateWorkspace(workspace);
  return result;
}
