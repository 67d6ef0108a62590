// Decoding tables for canonical Huffman codes given by their code lengths
// (RFC 1951, section 3.2.2).
//
// A table of 2^j entries is indexed by the next j input bits. Codes arrive
// most significant bit first but the bits are taken least significant bit
// first, so a code is placed at its bit-reversed value, and a code shorter
// than the table fills every entry whose low bits equal it. Codes longer
// than the root's bits continue in sub-tables, each just large enough for
// the codes that share its prefix. No table reaches past the end of the
// end-of-block code, so the end of a block is found by the lookup that
// ends on it.
//
// Every table is allocated with one extra entry in front whose SubTable
// links to the table built before it, so one walk frees a code's tables;
// the same entry's Op says whether the table came from the heap or from a
// TableSpace, which is emptied all at once instead.
#include "inflate/inflate.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t MaxCodeLength = 16;
constexpr uint32_t MaxSymbols = 288;

constexpr uint8_t TableInSpace = 0;
constexpr uint8_t TableOnHeap = 1;

CodeEntry* NewTable(uint32_t entries, TableChain& chain, TableSpace* space) {
  CodeEntry* block;
  if (space && space->Capacity - space->Used >= entries + 1) {
    block = space->Entries + space->Used;
    space->Used += entries + 1;
    block[0].Op = TableInSpace;
  } else {
    block = static_cast<CodeEntry*>(MemAlloc((entries + 1) * sizeof(CodeEntry)));
    block[0].Op = TableOnHeap;
  }
  block[0].SubTable = chain;
  chain = block + 1;
  return block + 1;
}

inline uint32_t LowBits(uint32_t value, uint32_t bits) { return value & ((1u << bits) - 1); }

// How many symbols have a code of each length (codes[0]: those without a
// code), and the shortest and longest lengths in use.
struct LengthCounts {
  uint32_t codes[MaxCodeLength + 1];
  uint32_t shortest;
  uint32_t longest;
};

LengthCounts CountLengths(const uint16_t* lengths, uint16_t symbols) {
  LengthCounts counts = {};
  for (uint32_t symbol = 0; symbol < symbols; ++symbol) counts.codes[lengths[symbol]]++;
  counts.shortest = 1;
  while (counts.shortest < MaxCodeLength && counts.codes[counts.shortest] == 0) ++counts.shortest;
  counts.longest = MaxCodeLength;
  while (counts.longest > 1 && counts.codes[counts.longest] == 0) --counts.longest;
  return counts;
}

// The bit patterns of the longest length that no code takes, or -1 when the
// lengths ask for more codes than there are patterns (an oversubscribed
// code). A complete code leaves none.
int32_t UnusedPatterns(const LengthCounts& counts) {
  int32_t left = 1 << counts.shortest;  // patterns of the shortest length
  for (uint32_t length = counts.shortest; length < counts.longest; ++length) {
    left -= static_cast<int32_t>(counts.codes[length]);
    if (left < 0) return -1;
    left <<= 1;  // each free pattern is two of the next length
  }
  left -= static_cast<int32_t>(counts.codes[counts.longest]);
  return left < 0 ? -1 : left;
}

// The symbols that have a code, in the order canonical codes are given
// out: by length, and by symbol within a length. Returns how many.
uint32_t SortByLength(const uint16_t* lengths, uint16_t symbols, const LengthCounts& counts, uint16_t* sorted) {
  uint32_t next[MaxCodeLength + 1];  // where the next symbol of each length goes
  next[1] = 0;
  for (uint32_t length = 2; length <= counts.longest; ++length)
    next[length] = next[length - 1] + counts.codes[length - 1];
  for (uint32_t symbol = 0; symbol < symbols; ++symbol) {
    if (lengths[symbol] != 0) sorted[next[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
  }
  return symbols - counts.codes[0];
}

// How a code's symbols become entries: symbols below plainSymbols stand for
// themselves (a literal byte, the end of block, a code length); each one
// from there on has a base value and a count of extra bits.
struct SymbolMeaning {
  uint16_t plainSymbols;
  const uint16_t* base;
  const uint8_t* extra;
};

// Places the codes into a root table and the sub-tables that longer codes
// need, shortest code first. The tables open at any time form a path from
// the root (level 0) to the deepest one, the table the next code goes in.
class CodePlacement {
 public:
  CodePlacement(const uint16_t* sorted, uint32_t realCodes, const SymbolMeaning& meaning, TableChain& chain,
                TableSpace* space)
      : sorted_(sorted), realCodes_(realCodes), meaning_(meaning), chain_(chain), space_(space) {}

  // codes: how many codes to place of each length, the unused patterns
  // counted as codes of the longest length. maxTableBits: the root's size
  // as asked, which also bounds sub-tables. endOfBlockLength: a table edge
  // goes where that code ends (MaxCodeLength for a code without one).
  // Returns the root; its index bits in rootBits.
  CodeEntry* Place(const uint32_t* codes, uint32_t longest, uint32_t maxTableBits, uint32_t endOfBlockLength,
                   int32_t& rootBits) {
    codes_ = codes;
    longest_ = longest;
    maxTableBits_ = maxTableBits;
    endOfBlockLength_ = endOfBlockLength;
    for (uint32_t length = 1; length <= longest; ++length) {
      for (uint32_t left = codes[length]; left > 0; --left) {
        while (level_ < 0 || length > bitsAbove_ + indexBits_[level_]) OpenTable(length, left);
        PlaceCode(length);
        NextCode(length);
        CloseFullTables();
      }
    }
    rootBits = static_cast<int32_t>(indexBits_[0]);
    return tables_[0];
  }

 private:
  // A new table below the deepest one, for a code of `length` bits with
  // codesLeft codes of that length still to place (itself included).
  void OpenTable(uint32_t length, uint32_t codesLeft) {
    if (level_ >= 0) bitsAbove_ += indexBits_[level_];
    ++level_;
    uint32_t bits = TableBits(length - bitsAbove_, codesLeft);
    if (bitsAbove_ < endOfBlockLength_ && bitsAbove_ + bits > endOfBlockLength_) bits = endOfBlockLength_ - bitsAbove_;
    indexBits_[level_] = bits;
    tables_[level_] = NewTable(1u << bits, chain_, space_);
    prefix_[level_] = code_;
    if (level_ > 0) {
      // The entry of the table above that the new table's prefix leads to.
      const uint32_t aboveBits = indexBits_[level_ - 1];
      CodeEntry link = {};
      link.Op = static_cast<uint8_t>(OpLiteral + bits);
      link.Bits = static_cast<uint8_t>(aboveBits);
      link.SubTable = tables_[level_];
      tables_[level_ - 1][LowBits(code_, bitsAbove_) >> (bitsAbove_ - aboveBits)] = link;
    }
  }

  // A new table's index bits: the `need` bits its first code takes below
  // the tables above, and one more at a time while the codes of the next
  // lengths leave some of its patterns free, up to the lesser of
  // maxTableBits and what the longest code needs. When the first code
  // leaves patterns free and already needs the whole limit, the table gets
  // one bit more than the limit; the tables have always had that shape.
  uint32_t TableBits(uint32_t need, uint32_t codesLeft) const {
    uint32_t limit = longest_ - bitsAbove_;
    if (limit > maxTableBits_) limit = maxTableBits_;
    uint32_t bits = need;
    uint32_t free = 1u << bits;
    if (free <= codesLeft) return bits;  // the codes of this length fill it
    free -= codesLeft;
    while (++bits < limit) {
      free <<= 1;
      const uint32_t codes = codes_[bitsAbove_ + bits];
      if (free <= codes) break;  // the codes of that length fill the rest
      free -= codes;
    }
    return bits;
  }

  // The code of `length` bits at code_ in the deepest table, in every entry
  // whose index ends in its bits.
  void PlaceCode(uint32_t length) {
    const uint32_t bitsHere = length - bitsAbove_;
    const CodeEntry entry = NextEntry(bitsHere);
    CodeEntry* const table = tables_[level_];
    const uint32_t entries = 1u << indexBits_[level_];
    for (uint32_t index = code_ >> bitsAbove_; index < entries; index += 1u << bitsHere) table[index] = entry;
  }

  // The entry of the next code in sorted_ order, which takes `bits` bits of
  // its table's index.
  CodeEntry NextEntry(uint32_t bits) {
    CodeEntry entry = {};
    entry.Bits = static_cast<uint8_t>(bits);
    if (placed_ >= realCodes_) {
      // An unused pattern. It reads as the last code placed: a code-length
      // code of one 1-bit code decodes its unused pattern as that code
      // (ReadCodeLengths does not look at Op).
      entry.Op = OpInvalid;
      entry.Value = lastValue_;
      return entry;
    }
    const uint32_t symbol = sorted_[placed_++];
    if (symbol < meaning_.plainSymbols) {
      entry.Op = symbol < 256 ? OpLiteral : OpEndOfBlock;
      entry.Value = static_cast<uint16_t>(symbol);
    } else {
      entry.Op = meaning_.extra[symbol - meaning_.plainSymbols];
      entry.Value = meaning_.base[symbol - meaning_.plainSymbols];
    }
    lastValue_ = entry.Value;
    return entry;
  }

  // The next canonical code of `length` bits, bit-reversed: one added at
  // the top, the carry running down. After the last code it is 0.
  void NextCode(uint32_t length) {
    uint32_t bit = 1u << (length - 1);
    while (code_ & bit) {
      code_ ^= bit;
      bit >>= 1;
    }
    code_ ^= bit;
  }

  // Leaves the tables that are full: a table is open while the next code
  // still begins with the prefix it was opened for.
  void CloseFullTables() {
    while (LowBits(code_, bitsAbove_) != prefix_[level_]) {
      --level_;
      bitsAbove_ -= indexBits_[level_];
    }
  }

  const uint16_t* const sorted_;
  const uint32_t realCodes_;  // the codes in sorted_; the unused patterns follow them
  const SymbolMeaning meaning_;
  TableChain& chain_;
  TableSpace* const space_;
  const uint32_t* codes_ = nullptr;
  uint32_t longest_ = 0;
  uint32_t maxTableBits_ = 0;
  uint32_t endOfBlockLength_ = 0;

  int level_ = -1;          // the deepest open table; -1 before the root
  uint32_t bitsAbove_ = 0;  // the code bits the tables above the deepest one resolve
  uint32_t indexBits_[MaxCodeLength + 1] = {};
  CodeEntry* tables_[MaxCodeLength + 1] = {};
  uint32_t prefix_[MaxCodeLength + 1] = {};  // the low code bits that lead to each open table
  uint32_t code_ = 0;                        // the next code, bit-reversed
  uint32_t placed_ = 0;                      // codes of sorted_ placed so far
  uint16_t lastValue_ = 0;                   // the Value of the last code placed
};

}  // namespace

// A code given by its lengths, and the corners of that: no lengths at all
// (no table, which a block may still never need); lengths that ask for
// more codes than there are bit patterns (refused before anything is
// built); and lengths that leave patterns unused, built all the same with
// those patterns invalid, since deflate allows a distance code or a code of
// one 1-bit code to be incomplete and leaves the rest to the caller.
int BuildDecodeTable(const uint16_t* lengths, uint16_t symbols, uint16_t plainSymbols, const uint16_t* base,
                     const uint8_t* extra, CodeEntry*& root, TableChain& chain, int32_t& rootBits, TableSpace* space) {
  LengthCounts counts = CountLengths(lengths, symbols);
  if (counts.codes[0] == symbols) {
    root = nullptr;
    rootBits = 0;
    return InflateOk;
  }
  // The root indexes at least the shortest code's bits and at most the
  // longest's.
  if (rootBits < static_cast<int32_t>(counts.shortest)) rootBits = static_cast<int32_t>(counts.shortest);
  if (rootBits > static_cast<int32_t>(counts.longest)) rootBits = static_cast<int32_t>(counts.longest);

  const int32_t unused = UnusedPatterns(counts);
  if (unused < 0) return InflateBadCode;

  uint16_t sorted[MaxSymbols + 1];
  const uint32_t realCodes = SortByLength(lengths, symbols, counts, sorted);
  // The unused patterns are placed as invalid codes of the longest length,
  // so that every table entry gets set.
  counts.codes[counts.longest] += static_cast<uint32_t>(unused);

  const uint32_t endOfBlockLength = symbols > 256 ? lengths[256] : MaxCodeLength;
  CodePlacement placement(sorted, realCodes, {plainSymbols, base, extra}, chain, space);
  root = placement.Place(counts.codes, counts.longest, static_cast<uint32_t>(rootBits), endOfBlockLength, rootBits);
  // Only a code of one 1-bit code may leave a pattern unused; any other
  // incomplete code is an error for the caller to judge.
  return (unused != 0 && counts.longest != 1) ? InflateDataError : InflateOk;
}

int FreeDecodeTables(TableChain head) {
  while (head) {
    CodeEntry* block = head - 1;
    head = block->SubTable;
    if (block->Op == TableOnHeap) MemFree(block);
  }
  return 0;
}
