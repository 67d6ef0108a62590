// Deflate streams written by hand for the decoder's tests, and a runner
// that feeds a stream to the decoder and records what it hands back.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "archive/crc32.h"
#include "inflate/inflate.h"
#include "crc_tables.h"

using Stream = std::vector<uint8_t>;

// Fields go in least significant bit first; Huffman codes most significant
// bit first (RFC 1951, 3.1.1).
class BitWriter {
 public:
  BitWriter& Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Put((value >> i) & 1);
    return *this;
  }
  BitWriter& Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Put((code >> i) & 1);
    return *this;
  }
  BitWriter& Align() {
    while (count_ % 8) Put(0);
    return *this;
  }
  BitWriter& Raw(const Stream& bytes) {
    Align();
    for (uint8_t b : bytes) Bits(b, 8);
    return *this;
  }
  // Block header: BFINAL, then BTYPE.
  BitWriter& Header(bool last, int type) { return Bits(last, 1).Bits(type, 2); }
  BitWriter& Stored(bool last, const Stream& data) {
    Header(last, 0).Align().Bits(data.size(), 16).Bits(~data.size() & 0xFFFF, 16);
    return Raw(data);
  }
  Stream Done() const { return bytes_; }
  size_t BitCount() const { return count_; }

 private:
  void Put(uint32_t bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= bit << (count_ % 8);
    ++count_;
  }
  Stream bytes_;
  size_t count_ = 0;
};

// A canonical Huffman code from its lengths (RFC 1951, 3.2.2).
struct Huffman {
  std::vector<int> lengths;
  std::vector<uint32_t> codes;

  explicit Huffman(std::vector<int> l) : lengths(std::move(l)), codes(lengths.size()) {
    int count[17] = {};
    for (int len : lengths) count[len]++;
    count[0] = 0;
    uint32_t next[17] = {};
    uint32_t code = 0;
    for (int bits = 1; bits <= 16; ++bits) {
      code = (code + count[bits - 1]) << 1;
      next[bits] = code;
    }
    for (size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s]) codes[s] = next[lengths[s]]++;
    }
  }
  void Put(BitWriter& w, int symbol) const { w.Code(codes[symbol], lengths[symbol]); }
};

inline std::vector<int> FixedLiteralLengths() {
  std::vector<int> l(288);
  for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return l;
}

inline const Huffman& FixedLiterals() {
  static const Huffman code(FixedLiteralLengths());
  return code;
}

// Length 3-258 as symbol 257-285 and its extra bits; distance 1-32,768 as
// symbol 0-29 and its extra bits.
struct Coded {
  int symbol;
  uint32_t extra;
  int extraBits;
};

inline Coded CodeLength(int length) {
  static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  int i = 28;
  while (base[i] > length) --i;
  return {257 + i, static_cast<uint32_t>(length - base[i]), bits[i]};
}

inline Coded CodeDistance(int distance) {
  int symbol = 0;
  int base = 1;
  int bits = 0;
  // Bases double every second symbol from symbol 4 on.
  for (int s = 0; s < 30; ++s) {
    const int b = s < 4 ? 0 : s / 2 - 1;
    const int start = s < 4 ? s + 1 : ((2 + (s & 1)) << b) + 1;
    if (start > distance) break;
    symbol = s;
    base = start;
    bits = b;
  }
  return {symbol, static_cast<uint32_t>(distance - base), bits};
}

// Writers of literals and matches for fixed blocks.
inline BitWriter& FixedLiteral(BitWriter& w, int symbol) {
  FixedLiterals().Put(w, symbol);
  return w;
}
inline BitWriter& FixedMatch(BitWriter& w, int length, int distance) {
  const Coded l = CodeLength(length);
  FixedLiterals().Put(w, l.symbol);
  w.Bits(l.extra, l.extraBits);
  const Coded d = CodeDistance(distance);
  w.Code(d.symbol, 5);
  return w.Bits(d.extra, d.extraBits);
}
inline BitWriter& FixedBytes(BitWriter& w, const Stream& bytes) {
  for (uint8_t b : bytes) FixedLiteral(w, b);
  return w;
}

// A complete code-length code for all 19 symbols: 13 of 4 bits and 6 of 5.
inline std::vector<int> PlainCodeLengthLengths() {
  std::vector<int> l(19, 4);
  for (int s = 13; s < 19; ++s) l[s] = 5;
  return l;
}

// The order in which the code-length code's lengths are sent.
inline const int* CodeLengthSendOrder() {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  return order;
}

// A dynamic block header: HLIT, HDIST, HCLEN, the code-length code's lengths
// (clLengths in symbol order, hclen of them sent) and then the given
// code-length symbols with their extra bits.
struct CodeLengthSymbol {
  int symbol;
  uint32_t extra = 0;
};

inline void DynamicHeader(BitWriter& w, bool last, int nl, int nd, const std::vector<int>& clLengths, int nb,
                          const std::vector<CodeLengthSymbol>& symbols) {
  w.Header(last, 2).Bits(nl - 257, 5).Bits(nd - 1, 5).Bits(nb - 4, 4);
  for (int j = 0; j < nb; ++j) w.Bits(clLengths[CodeLengthSendOrder()[j]], 3);
  const Huffman cl(clLengths);
  for (const CodeLengthSymbol& s : symbols) {
    cl.Put(w, s.symbol);
    if (s.symbol == 16) w.Bits(s.extra, 2);
    if (s.symbol == 17) w.Bits(s.extra, 3);
    if (s.symbol == 18) w.Bits(s.extra, 7);
  }
}

// A dynamic block header that sends each length as itself.
inline void DynamicHeader(BitWriter& w, bool last, const std::vector<int>& literal, const std::vector<int>& distance) {
  std::vector<CodeLengthSymbol> symbols;
  for (int l : literal) symbols.push_back({l});
  for (int l : distance) symbols.push_back({l});
  DynamicHeader(w, last, static_cast<int>(literal.size()), static_cast<int>(distance.size()),
                PlainCodeLengthLengths(), 19, symbols);
}

// What the decoder handed back for one stream.
struct Decoded {
  int result = -1;
  InflateFailure failure = InflateFailure::None;
  Stream out;
  std::vector<int32_t> flushes;  // the count of each Flush
  std::vector<int32_t> asked;    // the capacity of each Refill
  uint32_t crc = 0;              // CRC-32 of what was flushed, by the stub's CRC code
};

// Feeds the stream in pieces of at most `piece` bytes (0: as much as asked),
// through the given workspace or through fresh state of its own.
inline Decoded Inflate(const Stream& in, size_t piece = 0, InflateWorkspace* workspace = nullptr) {
  struct Run {
    const Stream& in;
    size_t piece;
    size_t pos = 0;
    Decoded d;
    uint32_t crc = 0xFFFFFFFF;
  } run{in, piece};
  const InflateIo io = {
      [](void* c, uint8_t* buffer, int32_t capacity) -> int32_t {
        Run& r = *static_cast<Run*>(c);
        r.d.asked.push_back(capacity);
        size_t n = std::min(r.in.size() - r.pos, static_cast<size_t>(capacity));
        if (r.piece) n = std::min(n, r.piece);
        if (n) std::memcpy(buffer, r.in.data() + r.pos, n);
        r.pos += n;
        return static_cast<int32_t>(n);
      },
      [](void* c, const uint8_t* data, int32_t count) {
        Run& r = *static_cast<Run*>(c);
        r.d.flushes.push_back(count);
        r.d.out.insert(r.d.out.end(), data, data + count);
        CrcUpdateBuffer(TestCrcTables(), data, count, r.crc);
      },
      &run};
  run.d.result = workspace ? InflateStream(io, *workspace, &run.d.failure) : InflateStream(io, &run.d.failure);
  run.d.crc = run.crc ^ 0xFFFFFFFF;
  return run.d;
}

// What an LZ77 expansion of literals and matches gives, for expected output.
struct Expected {
  Stream bytes;
  Expected& Literals(const Stream& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  Expected& Match(int length, int distance) {
    for (int i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - distance]);
    return *this;
  }
};
