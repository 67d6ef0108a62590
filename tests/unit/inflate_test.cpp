// The deflate decoder on streams written by hand: bit order, the window and
// its flushes, back-references, the decoding tables, and malformed streams
// with the result each must give.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "deflate_writer.h"
#include "platform/host/host_control.h"
#include "stub_test_support.h"

namespace {

Stream Text(const std::string& s) { return Stream(s.begin(), s.end()); }

// Bytes that differ from their neighbours, so a copy from the wrong place shows.
Stream Pattern(size_t n) {
  Stream s(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<uint8_t>(x >> 23);
  }
  return s;
}

// Stored blocks of up to 65,535 bytes each; the last one final.
Stream StoredStream(const Stream& data) {
  BitWriter w;
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(data.size() - at, 65535);
    w.Stored(at + n == data.size(), Stream(data.begin() + at, data.begin() + at + n));
    at += n;
  } while (at < data.size());
  return w.Done();
}

// ---- bits -------------------------------------------------------------------

struct Feed {
  Stream bytes;
  size_t pos = 0;
  int refills = 0;
};

InflateIo FeedIo(Feed& f) {
  return {[](void* c, uint8_t* buffer, int32_t capacity) -> int32_t {
            Feed& feed = *static_cast<Feed*>(c);
            feed.refills++;
            const size_t n = std::min(feed.bytes.size() - feed.pos, static_cast<size_t>(capacity));
            std::copy(feed.bytes.begin() + feed.pos, feed.bytes.begin() + feed.pos + n, buffer);
            feed.pos += n;
            return static_cast<int32_t>(n);
          },
          [](void*, const uint8_t*, int32_t) {}, &f};
}

// A workspace as a caller keeps it: made once, freed at the end.
struct Workspace {
  InflateWorkspace w;
  Workspace() { CreateInflateWorkspace(w); }
  ~Workspace() { FreeInflateWorkspace(w); }
};

// A stream's state over a workspace of its own, for reading bits by hand.
struct BitReader {
  Workspace workspace;
  InflateState s;
  explicit BitReader(const InflateIo& io) { InflateBegin(s, io, workspace.w); }
};

uint32_t Read(InflateState& s, uint16_t n) {
  NeedBits(s, n);
  const uint32_t v = s.BitBuffer & BitMask[n];
  DumpBits(s, n);
  return v;
}

TEST(InflateBits, TakesBitsLeastSignificantFirst) {
  Feed feed{{0xA5, 0x0F}};
  BitReader reader(FeedIo(feed));
  InflateState& s = reader.s;
  EXPECT_EQ(Read(s, 3), 5u);
  EXPECT_EQ(Read(s, 6), 52u);
  EXPECT_EQ(s.BitCount, 7);
  EXPECT_EQ(s.BitBuffer, 7u);
}

TEST(InflateBits, ReadsOneBitsPastTheEndAndCountsThem) {
  Feed feed{{0x12, 0x34, 0x56}};
  BitReader reader(FeedIo(feed));
  InflateState& s = reader.s;
  EXPECT_EQ(Read(s, 16), 0x3412u);
  NeedBits(s, 16);
  EXPECT_EQ(s.BitBuffer & 0xFFFF, 0xFF56u);
  EXPECT_EQ(s.PaddingBits, 8);
  NeedBits(s, 24);
  EXPECT_EQ(feed.refills, 2) << "no refill after one that delivered nothing";
}

// ---- the window, its flushes and back-references ---------------------------

struct OutputCase {
  const char* name;
  std::function<Stream()> stream;
  std::function<Stream()> output;
  std::vector<int32_t> flushes;
};

Stream Literals(const Stream& data) {
  BitWriter w;
  w.Header(true, 1);
  FixedBytes(w, data);
  FixedLiteral(w, 256);
  return w.Done();
}

// One literal, then matches of 258 at distance 1 up to n bytes.
Stream RunOfMatches(size_t n) {
  BitWriter w;
  w.Header(true, 1);
  FixedLiteral(w, 'z');
  size_t left = n - 1;
  while (left >= 258 + 3 || left == 258) {
    FixedMatch(w, 258, 1);
    left -= 258;
  }
  if (left) FixedMatch(w, static_cast<int>(left), 1);
  FixedLiteral(w, 256);
  return w.Done();
}

// A stored prefix, then a fixed block with one match.
Stream PrefixThenMatch(const Stream& prefix, int length, int distance) {
  BitWriter w;
  w.Stored(false, prefix);
  w.Header(true, 1);
  FixedMatch(w, length, distance);
  FixedLiteral(w, 256);
  return w.Done();
}

const OutputCase kOutputs[] = {
    {"empty stored block flushes nothing", [] { return StoredStream({}); }, [] { return Stream(); }, {}},
    {"32767 bytes in one final flush", [] { return StoredStream(Pattern(32767)); }, [] { return Pattern(32767); },
     {32767}},
    {"32768 bytes in one full window and no final flush", [] { return StoredStream(Pattern(32768)); },
     [] { return Pattern(32768); }, {32768}},
    {"32769 bytes", [] { return StoredStream(Pattern(32769)); }, [] { return Pattern(32769); }, {32768, 1}},
    {"70000 stored bytes", [] { return StoredStream(Pattern(70000)); }, [] { return Pattern(70000); },
     {32768, 32768, 4464}},
    {"70000 literals", [] { return Literals(Pattern(70000)); }, [] { return Pattern(70000); },
     {32768, 32768, 4464}},
    {"70000 bytes of matches at distance 1", [] { return RunOfMatches(70000); }, [] { return Stream(70000, 'z'); },
     {32768, 32768, 4464}},
    {"a match of 20 at distance 100 from 32760 wraps around the window",
     [] { return PrefixThenMatch(Pattern(32760), 20, 100); },
     [] { return Expected().Literals(Pattern(32760)).Match(20, 100).bytes; }, {32768, 12}},
    {"a match at distance 32768 after 32768 bytes",
     [] { return PrefixThenMatch(Pattern(32768 + 100), 258, 32768); },
     [] { return Expected().Literals(Pattern(32768 + 100)).Match(258, 32768).bytes; }, {32768, 358}},
    {"a match at distance 32768 that ends the window",
     [] { return PrefixThenMatch(Pattern(65536 - 258), 258, 32768); },
     [] { return Expected().Literals(Pattern(65536 - 258)).Match(258, 32768).bytes; }, {32768, 32768}},
    // The first match is short, the second reads the history just behind it,
    // 32,766 back: a copy that wrote past the first match's end shows here.
    {"a match of 3, then one from the bytes behind it 32766 back",
     [] {
       BitWriter w;
       w.Stored(false, Pattern(40000));
       w.Header(true, 1);
       FixedMatch(FixedMatch(w, 3, 100), 3, 32766);
       FixedBytes(w, Pattern(40));
       FixedLiteral(w, 256);
       return w.Done();
     },
     [] { return Expected().Literals(Pattern(40000)).Match(3, 100).Match(3, 32766).Literals(Pattern(40)).bytes; },
     {32768, 7278}},
    {"a literal then a match of 10 at distance 1 repeats it",
     [] {
       BitWriter w;
       w.Header(true, 1);
       FixedLiteral(w, 'a');
       FixedMatch(w, 10, 1);
       FixedLiteral(w, 256);
       return w.Done();
     },
     [] { return Stream(11, 'a'); }, {11}},
    {"an overlapping match at distance 3 repeats a pattern",
     [] {
       BitWriter w;
       w.Header(true, 1);
       FixedBytes(w, Text("abc"));
       FixedMatch(w, 100, 3);
       FixedLiteral(w, 256);
       return w.Done();
     },
     [] { return Expected().Literals(Text("abc")).Match(100, 3).bytes; }, {103}},
    {"a second fixed block uses the first one's tables",
     [] {
       BitWriter w;
       w.Header(false, 1);
       FixedBytes(w, Text("first "));
       FixedLiteral(w, 256);
       w.Header(true, 1);
       FixedMatch(w, 5, 6);
       FixedBytes(w, Text("second"));
       FixedLiteral(w, 256);
       return w.Done();
     },
     [] { return Text("first firstsecond"); }, {17}},
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class InflateOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(InflateOutput, WritesWholeWindowsThenTheRest) {
  const OutputCase& c = GetParam();
  const Decoded d = Inflate(c.stream());
  EXPECT_EQ(d.result, InflateOk);
  EXPECT_EQ(d.failure, InflateFailure::None);
  EXPECT_EQ(d.flushes, c.flushes);
  EXPECT_TRUE(d.out == c.output()) << "output differs";
}

INSTANTIATE_TEST_SUITE_P(Streams, InflateOutput, ::testing::ValuesIn(kOutputs), CaseName());

TEST(InflateInput, AsksForWholeChunksAndNotAgainAfterTheEnd) {
  // 40,000 stored bytes that lack their final block: the decoder reads two
  // chunks, gets nothing on the third ask and stops there.
  BitWriter w;
  w.Stored(false, Pattern(40000));
  const Stream stream = w.Done();
  const Decoded d = Inflate(stream);
  EXPECT_EQ(d.result, InflateDataError);
  EXPECT_EQ(d.failure, InflateFailure::InputExhausted);
  EXPECT_EQ(d.asked, (std::vector<int32_t>{32768, 32768, 32768}));
  EXPECT_EQ(d.flushes, (std::vector<int32_t>{32768})) << "the window pending at an error is dropped";
}

// A refill that claims more bytes than it was asked for is taken for what
// the buffer holds, and never read beyond it.
TEST(InflateInput, TakesNoMoreThanTheBufferHolds) {
  struct Liar {
    Stream bytes;
    size_t pos = 0;
    Stream out;
  } liar{StoredStream(Pattern(40000))};
  const InflateIo io = {[](void* c, uint8_t* buffer, int32_t capacity) -> int32_t {
                          Liar& l = *static_cast<Liar*>(c);
                          const size_t n = std::min(l.bytes.size() - l.pos, static_cast<size_t>(capacity));
                          std::copy(l.bytes.begin() + l.pos, l.bytes.begin() + l.pos + n, buffer);
                          l.pos += n;
                          return n ? capacity + 1000 : 0;
                        },
                        [](void* c, const uint8_t* data, int32_t count) {
                          Liar& l = *static_cast<Liar*>(c);
                          l.out.insert(l.out.end(), data, data + count);
                        },
                        &liar};
  EXPECT_EQ(InflateStream(io), InflateOk);
  EXPECT_TRUE(liar.out == Pattern(40000));
}

// ---- decoding tables --------------------------------------------------------

struct Root {
  uint32_t index;
  uint8_t op;
  uint8_t bits;
  uint16_t value;
};

struct TableCase {
  const char* name;
  std::vector<uint16_t> lengths;
  uint16_t s;
  int32_t requested;
  int result;
  int32_t bits;
  int tables;                     // tables on the chain
  std::vector<int> linksByBits;   // root links to sub-tables of 1, 2, ... index bits
  std::vector<Root> entries;      // root entries to check
};

std::vector<uint16_t> With(size_t n, std::initializer_list<std::pair<int, int>> symbolLengths) {
  std::vector<uint16_t> l(n, 0);
  for (auto [symbol, length] : symbolLengths) l[symbol] = static_cast<uint16_t>(length);
  return l;
}

std::vector<uint16_t> Range(std::vector<uint16_t> l, int from, int to, int length) {
  for (int i = from; i <= to; ++i) l[i] = static_cast<uint16_t>(length);
  return l;
}

std::vector<uint16_t> FixedLiteralCode() {
  std::vector<uint16_t> l;
  for (int len : FixedLiteralLengths()) l.push_back(static_cast<uint16_t>(len));
  return l;
}

const TableCase kTables[] = {
    // Index 0 is the 7-bit code of 256; 64 is 257's; 1 and 3 lead to 8-bit
    // codes, 19 (1100100 reversed) to the first four 9-bit codes.
    {"fixed literal length code", FixedLiteralCode(), 257, 7, 0, 7, 105, {76, 28},
     {{0, OpEndOfBlock, 7, 256}, {64, 0, 7, 3}, {1, 17, 7, 0}, {3, 17, 7, 0}, {19, 18, 7, 0}}},
    // The two unused 5-bit patterns are 30 and 31 bit-reversed: 15 and 31.
    {"fixed distance code", std::vector<uint16_t>(30, 5), 0, 5, 1, 5, 1, {},
     {{15, OpInvalid, 5, 24577}, {31, OpInvalid, 5, 24577}, {0, 0, 5, 1}, {16, 0, 5, 2}}},
    {"all lengths zero", std::vector<uint16_t>(19, 0), 19, 7, 0, 0, 0, {}, {}},
    {"one code of length 1", With(30, {{4, 1}}), 0, 6, 0, 1, 1, {}, {{0, 1, 1, 5}, {1, OpInvalid, 1, 5}}},
    {"three codes of length 1", With(19, {{0, 1}, {1, 1}, {2, 1}}), 19, 7, 2, 7, 0, {}, {}},
    {"lengths 1 and 2", With(19, {{3, 1}, {5, 2}}), 19, 7, 1, 2, 1, {},
     {{0, OpLiteral, 1, 3}, {2, OpLiteral, 1, 3}, {1, OpLiteral, 2, 5}, {3, OpInvalid, 2, 5}}},
    // The end-of-block code is 2 bits long, so the root has 2 index bits and
    // the 64 codes of 8 bits share one sub-table of 6.
    {"root cut to the end-of-block code", Range(With(257, {{65, 1}, {256, 2}}), 66, 129, 8), 257, 9, 0, 2, 2,
     {0, 0, 0, 0, 0, 1}, {{0, OpLiteral, 1, 65}, {1, OpEndOfBlock, 2, 256}, {3, 22, 2, 0}}},
    {"root of 8 bits when the end-of-block code is 8 bits long",
     Range(With(257, {{65, 1}, {66, 2}, {256, 8}}), 67, 129, 8), 257, 9, 0, 8, 1, {},
     {{0, OpLiteral, 1, 65}, {1, OpLiteral, 2, 66}}},
    {"root of 5 bits for a 5-bit end-of-block code and 12-bit codes",
     Range(With(257, {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {256, 5}}), 101, 228, 12), 257, 9, 0, 5, 2,
     {0, 0, 0, 0, 0, 0, 1}, {{0x0F, OpEndOfBlock, 5, 256}, {0x1F, 23, 5, 0}}},
    {"oversubscribed after the shortest length", With(19, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 3}}), 19, 7, 2, 7,
     0, {}, {}},
};

int CountLinks(const CodeEntry* root, int32_t bits, int indexBits) {
  int n = 0;
  for (uint32_t i = 0; i < (1u << bits); ++i) n += root[i].Op == OpLiteral + indexBits;
  return n;
}

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class DecodeTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(DecodeTable, HasTheShapeOfItsCode) {
  const TableCase& c = GetParam();
  CodeEntry* root = reinterpret_cast<CodeEntry*>(1);
  TableChain chain = nullptr;
  int32_t bits = c.requested;
  const bool distances = c.s == 0;
  const int result = BuildDecodeTable(c.lengths.data(), static_cast<uint16_t>(c.lengths.size()), c.s,
                                      distances ? DistanceBase : LengthBase,
                                      distances ? DistanceExtra : LengthExtra, root, chain, bits);
  EXPECT_EQ(result, c.result);
  int tables = 0;
  for (CodeEntry* t = chain; t; t = t[-1].SubTable) ++tables;
  EXPECT_EQ(tables, c.tables);
  if (result != InflateBadCode) {
    EXPECT_EQ(bits, c.bits);
    if (c.tables == 0) EXPECT_EQ(root, nullptr);
    for (size_t b = 0; b < c.linksByBits.size(); ++b)
      EXPECT_EQ(CountLinks(root, bits, static_cast<int>(b + 1)), c.linksByBits[b]) << "links of " << b + 1 << " bits";
    for (const Root& e : c.entries) {
      EXPECT_EQ(root[e.index].Op, e.op) << "entry " << e.index;
      EXPECT_EQ(root[e.index].Bits, e.bits) << "entry " << e.index;
      if (e.op < 17) EXPECT_EQ(root[e.index].Value, e.value) << "entry " << e.index;
    }
  }
  FreeDecodeTables(chain);
}

INSTANTIATE_TEST_SUITE_P(Codes, DecodeTable, ::testing::ValuesIn(kTables), CaseName());

// Every code of the fixed literal/length code, looked up through its
// sub-tables, decodes its own symbol with its own length.
TEST(DecodeTable, FixedCodesDecodeEverySymbol) {
  const Huffman& code = FixedLiterals();
  const std::vector<uint16_t> lengths = FixedLiteralCode();
  CodeEntry* root;
  TableChain chain = nullptr;
  int32_t bits = 7;
  ASSERT_EQ(BuildDecodeTable(lengths.data(), 288, 257, LengthBase, LengthExtra, root, chain, bits), 0);
  for (int sym = 0; sym < 288; ++sym) {
    uint32_t reversed = 0;
    for (int i = 0; i < code.lengths[sym]; ++i) reversed |= ((code.codes[sym] >> i) & 1) << (code.lengths[sym] - 1 - i);
    const CodeEntry* t = &root[reversed & BitMask[bits]];
    int used = 0;
    while (t->Op > OpLiteral && t->Op != OpInvalid) {
      used += t->Bits;
      t = &t->SubTable[(reversed >> used) & BitMask[t->Op - OpLiteral]];
    }
    used += t->Bits;
    EXPECT_EQ(used, code.lengths[sym]) << "symbol " << sym;
    if (sym < 256) EXPECT_EQ(t->Op, OpLiteral) << "symbol " << sym;
    if (sym < 257) EXPECT_EQ(t->Value, sym) << "symbol " << sym;
    if (sym > 256) EXPECT_EQ(t->Value, LengthBase[sym - 257]) << "symbol " << sym;
  }
  FreeDecodeTables(chain);
}

// Two tables alike in every entry, their sub-tables followed as a lookup
// follows them.
void ExpectSameTables(const CodeEntry* a, const CodeEntry* b, uint32_t bits) {
  for (uint32_t i = 0; i < (1u << bits); ++i) {
    ASSERT_EQ(a[i].Op, b[i].Op) << "entry " << i;
    ASSERT_EQ(a[i].Bits, b[i].Bits) << "entry " << i;
    if (a[i].Op > OpLiteral && a[i].Op != OpInvalid) {
      ExpectSameTables(a[i].SubTable, b[i].SubTable, a[i].Op - OpLiteral);
    } else {
      ASSERT_EQ(a[i].Value, b[i].Value) << "entry " << i;
    }
  }
}

// Tables cut from a TableSpace have the shape of tables from the heap,
// also when the space runs out partway and the rest of a code's tables
// come from the heap; FreeDecodeTables gives back only those.
TEST(DecodeTable, TablesFromASpaceHaveTheShapeOfTablesFromTheHeap) {
  for (const TableCase& c : kTables) {
    for (uint32_t capacity : {0u, 20u, 200u, 4000u}) {
      SCOPED_TRACE(std::string(c.name) + ", room for " + std::to_string(capacity));
      std::vector<CodeEntry> room(capacity + 1);
      TableSpace space = {room.data(), capacity, 0};
      const bool distances = c.s == 0;
      const uint16_t n = static_cast<uint16_t>(c.lengths.size());
      CodeEntry* heapRoot = nullptr;
      CodeEntry* spaceRoot = nullptr;
      TableChain heapChain = nullptr;
      TableChain spaceChain = nullptr;
      int32_t heapBits = c.requested;
      int32_t spaceBits = c.requested;
      const uint16_t* base = distances ? DistanceBase : LengthBase;
      const uint8_t* extra = distances ? DistanceExtra : LengthExtra;
      const int heapResult = BuildDecodeTable(c.lengths.data(), n, c.s, base, extra, heapRoot, heapChain, heapBits);
      const int spaceResult =
          BuildDecodeTable(c.lengths.data(), n, c.s, base, extra, spaceRoot, spaceChain, spaceBits, &space);
      EXPECT_EQ(spaceResult, heapResult);
      EXPECT_EQ(spaceBits, heapBits);
      EXPECT_LE(space.Used, capacity);
      if (heapResult != InflateBadCode && heapRoot)
        ExpectSameTables(heapRoot, spaceRoot, static_cast<uint32_t>(heapBits));
      FreeDecodeTables(heapChain);
      FreeDecodeTables(spaceChain);
    }
  }
}

// ---- streams and their results ----------------------------------------------

struct StreamCase {
  const char* name;
  std::function<Stream()> stream;
  int result;
  InflateFailure failure;
  Stream output;  // what reaches Flush
};

// A dynamic block with the given lengths, each sent as itself, then a body.
Stream DynamicBlock(const std::vector<int>& literal, const std::vector<int>& distance,
                    const std::function<void(BitWriter&, const Huffman&, const Huffman&)>& body) {
  BitWriter w;
  DynamicHeader(w, true, literal, distance);
  body(w, Huffman(literal), Huffman(distance));
  return w.Done();
}

std::vector<int> Lengths(size_t n, std::initializer_list<std::pair<int, int>> symbolLengths) {
  std::vector<int> l(n, 0);
  for (auto [symbol, length] : symbolLengths) l[symbol] = length;
  return l;
}

// 'a' 1 bit, end of block and length 3 (symbol 257) 2 bits each.
const std::vector<int> kSmallLiterals = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});

void PutMatch3(BitWriter& w, const Huffman& lit) { lit.Put(w, 257); }

Stream FixedBody(const std::function<void(BitWriter&)>& body, bool last = true) {
  BitWriter w;
  w.Header(last, 1);
  body(w);
  return w.Done();
}

// A code-length code whose only code is symbol 18, 1 bit long.
std::vector<int> OnlyEighteen() { return Lengths(19, {{18, 1}}); }

const StreamCase kStreams[] = {
    {"block type 3", [] { return BitWriter().Header(true, 3).Done(); }, InflateBadCode,
     InflateFailure::ReservedBlockType, {}},
    {"stored NLEN not the complement of LEN",
     [] { return BitWriter().Header(true, 0).Align().Bits(3, 16).Bits(0xFFFC ^ 0x0100, 16).Raw(Text("abc")).Done(); },
     InflateDataError, InflateFailure::StoredLengthCheck, {}},
    {"stored LEN 0 writes nothing and decoding goes on",
     [] { return BitWriter().Stored(false, {}).Stored(true, Text("ab")).Done(); }, InflateOk, InflateFailure::None,
     Text("ab")},
    {"bytes behind the final block are ignored",
     [] { return BitWriter().Stored(true, Text("ab")).Raw({0xFF, 0xFF, 0x07}).Done(); }, InflateOk,
     InflateFailure::None, Text("ab")},
    {"stored block cut inside its data",
     [] {
       Stream s = BitWriter().Stored(true, Text("abcdef")).Done();
       s.resize(s.size() - 2);
       return s;
     },
     InflateDataError, InflateFailure::InputExhausted, {}},
    // One-bits in place of NLEN's missing byte would pass the length check.
    {"stored block cut after the first byte of NLEN",
     [] { return BitWriter().Header(true, 0).Align().Bits(5, 16).Bits(0xFA, 8).Done(); }, InflateDataError,
     InflateFailure::InputExhausted, {}},
    {"fixed literal/length symbol 286", [] { return FixedBody([](BitWriter& w) { FixedLiteral(w, 286); }); },
     InflateDataError, InflateFailure::InvalidCode, {}},
    {"fixed literal/length symbol 287", [] { return FixedBody([](BitWriter& w) { FixedLiteral(w, 287); }); },
     InflateDataError, InflateFailure::InvalidCode, {}},
    {"fixed distance symbol 30",
     [] { return FixedBody([](BitWriter& w) { FixedLiteral(FixedLiteral(w, 'a'), 257).Code(30, 5); }); },
     InflateDataError, InflateFailure::InvalidCode, {}},
    {"fixed distance symbol 31",
     [] { return FixedBody([](BitWriter& w) { FixedLiteral(FixedLiteral(w, 'a'), 257).Code(31, 5); }); },
     InflateDataError, InflateFailure::InvalidCode, {}},
    {"oversubscribed literal/length code",
     [] { return DynamicBlock(Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), {1}, [](auto&, auto&, auto&) {}); },
     InflateBadCode, InflateFailure::OversubscribedCode, {}},
    {"incomplete literal/length code",
     [] { return DynamicBlock(Lengths(257, {{'a', 2}, {256, 2}}), {1}, [](auto&, auto&, auto&) {}); },
     InflateDataError, InflateFailure::IncompleteCode, {}},
    {"oversubscribed distance code",
     [] { return DynamicBlock(kSmallLiterals, {1, 1, 1}, [](auto&, auto&, auto&) {}); }, InflateBadCode,
     InflateFailure::OversubscribedCode, {}},
    {"oversubscribed code-length code",
     [] {
       BitWriter w;
       DynamicHeader(w, true, 257, 1, Lengths(19, {{0, 1}, {1, 1}, {2, 1}}), 19, {});
       return w.Done();
     },
     InflateBadCode, InflateFailure::OversubscribedCode, {}},
    {"incomplete code-length code",
     [] {
       BitWriter w;
       DynamicHeader(w, true, 257, 1, Lengths(19, {{1, 2}, {2, 2}}), 19, {});
       return w.Done();
     },
     InflateDataError, InflateFailure::IncompleteCode, {}},
    {"all code-length code lengths zero (05 00 00 00)", [] { return Stream{0x05, 0x00, 0x00, 0x00}; },
     InflateDataError, InflateFailure::NoTable, {}},
    // The unused pattern of a single 1-bit code-length code decodes as that
    // code: all lengths zero, so the literal/length code has no table.
    {"code-length code of one 1-bit code, its unused pattern",
     [] {
       BitWriter w;
       DynamicHeader(w, true, 257, 1, OnlyEighteen(), 19, {});
       w.Bits(1, 1).Bits(127, 7).Bits(1, 1).Bits(109, 7);  // 138 + 120 zeros
       return w.Done();
     },
     InflateDataError, InflateFailure::NoTable, {}},
    {"repeat 18 past the literal and distance lengths",
     [] {
       BitWriter w;
       DynamicHeader(w, true, 257, 1, PlainCodeLengthLengths(), 19, {{18, 127}, {18, 127}});
       return w.Done();
     },
     InflateDataError, InflateFailure::RepeatPastEnd, {}},
    {"repeat 16 past the literal and distance lengths",
     [] {
       BitWriter w;
       DynamicHeader(w, true, 257, 1, PlainCodeLengthLengths(), 19, {{18, 127}, {18, 108}, {16, 0}});
       return w.Done();
     },
     InflateDataError, InflateFailure::RepeatPastEnd, {}},
    // Lengths of symbols 0-2 given by a 16 at the start: it repeats length 0.
    {"a 16 first repeats the length 0",
     [] {
       std::vector<CodeLengthSymbol> symbols;
       symbols.push_back({16, 0});          // symbols 0-2: length 0
       symbols.push_back({18, 'a' - 3 - 11});  // 3 to 'a' - 1: 0
       symbols.push_back({1});              // 'a'
       symbols.push_back({18, 127});        // 'b' to 'b' + 137
       symbols.push_back({18, 256 - 'b' - 138 - 11});
       symbols.push_back({1});              // end of block
       symbols.push_back({0});              // distance 0 unused
       BitWriter w;
       DynamicHeader(w, true, 257, 1, PlainCodeLengthLengths(), 19, symbols);
       const Huffman lit(Lengths(257, {{'a', 1}, {256, 1}}));
       lit.Put(w, 'a');
       lit.Put(w, 'a');
       lit.Put(w, 256);
       return w.Done();
     },
     InflateOk, InflateFailure::None, Text("aa")},
    {"a length code when every distance length is zero",
     [] {
       return DynamicBlock(kSmallLiterals, {0}, [](BitWriter& w, const Huffman& lit, const Huffman&) {
         lit.Put(w, 'a');
         PutMatch3(w, lit);
       });
     },
     InflateDataError, InflateFailure::NoTable, {}},
    {"literals only when every distance length is zero",
     [] {
       return DynamicBlock(kSmallLiterals, {0}, [](BitWriter& w, const Huffman& lit, const Huffman&) {
         lit.Put(w, 'a');
         lit.Put(w, 'a');
         lit.Put(w, 256);
       });
     },
     InflateOk, InflateFailure::None, Text("aa")},
    {"one distance code of length 1",
     [] {
       return DynamicBlock(kSmallLiterals, {1}, [](BitWriter& w, const Huffman& lit, const Huffman&) {
         lit.Put(w, 'a');
         PutMatch3(w, lit);
         w.Code(0, 1);
         lit.Put(w, 256);
       });
     },
     InflateOk, InflateFailure::None, Text("aaaa")},
    {"the unused pattern of a 1-bit distance code",
     [] {
       return DynamicBlock(kSmallLiterals, {1}, [](BitWriter& w, const Huffman& lit, const Huffman&) {
         lit.Put(w, 'a');
         PutMatch3(w, lit);
         w.Code(1, 1);
       });
     },
     InflateDataError, InflateFailure::InvalidCode, {}},
    {"a literal/length code of only the end-of-block code",
     [] {
       return DynamicBlock(Lengths(257, {{256, 1}}), {0},
                           [](BitWriter& w, const Huffman& lit, const Huffman&) { lit.Put(w, 256); });
     },
     InflateOk, InflateFailure::None, {}},
    {"symbol 286 with a length in a code of 288",
     [] {
       return DynamicBlock(Lengths(288, {{'a', 1}, {256, 2}, {286, 3}, {287, 3}}), {1},
                           [](BitWriter& w, const Huffman& lit, const Huffman&) {
                             lit.Put(w, 'a');
                             lit.Put(w, 286);
                           });
     },
     InflateDataError, InflateFailure::InvalidCode, {}},
    {"a 5-bit root with 12-bit codes",
     [] {
       std::vector<int> lit = Lengths(257, {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {256, 5}});
       for (int s = 101; s <= 228; ++s) lit[s] = 12;
       return DynamicBlock(lit, {0}, [](BitWriter& w, const Huffman& l, const Huffman&) {
         for (int s : {97, 101, 100, 228, 99, 150, 98, 256}) l.Put(w, s);
       });
     },
     InflateOk, InflateFailure::None, Stream{'a', 101, 'd', 228, 'c', 150, 'b'}},
    // Both distance codes are 10 bits long, longer than the fast path's flat
    // table resolves: its entries must send them to the tables, not decode
    // the second as the first.
    {"an incomplete distance code of 10-bit codes on the fast path",
     [] {
       const std::vector<int> lit = Lengths(258, {{'a', 2}, {'b', 2}, {256, 2}, {257, 2}});
       return DynamicBlock(lit, Lengths(2, {{0, 10}, {1, 10}}), [](BitWriter& w, const Huffman& l, const Huffman& d) {
         l.Put(w, 'a');
         l.Put(w, 'b');
         l.Put(w, 257);
         d.Put(w, 1);
         for (int i = 0; i < 400; ++i) l.Put(w, 'b');
         l.Put(w, 256);
       });
     },
     InflateOk, InflateFailure::None, Text("ababa" + std::string(400, 'b'))},
    // The same faults with input behind them, where the fast path meets them.
    {"a match before the first output byte, more input behind",
     [] { return FixedBody([](BitWriter& w) { FixedBytes(FixedMatch(w, 3, 1), Stream(24, 'z')); }); },
     InflateDataError, InflateFailure::DistanceTooFar, {}},
    {"distance 2 after one byte, more input behind",
     [] { return FixedBody([](BitWriter& w) { FixedBytes(FixedMatch(FixedLiteral(w, 'a'), 3, 2), Stream(24, 'z')); }); },
     InflateDataError, InflateFailure::DistanceTooFar, {}},
    {"fixed literal/length symbol 286, more input behind",
     [] { return FixedBody([](BitWriter& w) { FixedBytes(FixedLiteral(w, 286), Stream(24, 'z')); }); },
     InflateDataError, InflateFailure::InvalidCode, {}},
    {"fixed distance symbol 30, more input behind",
     [] {
       return FixedBody([](BitWriter& w) { FixedBytes(FixedLiteral(FixedLiteral(w, 'a'), 257).Code(30, 5), Stream(24, 'z')); });
     },
     InflateDataError, InflateFailure::InvalidCode, {}},
    {"a length code when every distance length is zero, more input behind",
     [] {
       return DynamicBlock(kSmallLiterals, {0}, [](BitWriter& w, const Huffman& lit, const Huffman&) {
         lit.Put(w, 'a');
         PutMatch3(w, lit);
         for (int i = 0; i < 200; ++i) lit.Put(w, 'a');
       });
     },
     InflateDataError, InflateFailure::NoTable, {}},
    {"a match before the first output byte",
     [] { return FixedBody([](BitWriter& w) { FixedMatch(w, 3, 1); }); }, InflateDataError,
     InflateFailure::DistanceTooFar, {}},
    {"distance 2 after one byte",
     [] { return FixedBody([](BitWriter& w) { FixedMatch(FixedLiteral(w, 'a'), 3, 2); }); }, InflateDataError,
     InflateFailure::DistanceTooFar, {}},
    {"distance 32768 after 32767 bytes",
     [] { return PrefixThenMatch(Pattern(32767), 3, 32768); }, InflateDataError, InflateFailure::DistanceTooFar,
     {}},
    {"no final block",
     [] {
       return FixedBody([](BitWriter& w) { FixedLiteral(FixedLiteral(w, 'x'), 256); }, false);
     },
     InflateDataError, InflateFailure::InputExhausted, {}},
    {"input ends inside a fixed block",
     [] { return FixedBody([](BitWriter& w) { FixedBytes(w, Text("ab")); }); }, InflateDataError,
     InflateFailure::InputExhausted, {}},
    // The distance code is looked up with 6 bits, but the stream's last
    // match has a 1-bit distance code followed only by the 1-bit end of
    // block, in its last byte: the lookup reads past the end, and that
    // must not count as running out of input.
    {"a lookup that reads past the last byte",
     [] {
       const std::vector<int> lit = Lengths(258, {{'a', 2}, {256, 1}, {257, 2}});
       const std::vector<int> dist = {1, 2, 3, 4, 5, 6, 6};
       for (int k = 1;; ++k) {
         BitWriter w;
         DynamicHeader(w, true, lit, dist);
         const Huffman l(lit), d(dist);
         for (int i = 0; i < k; ++i) l.Put(w, 'a');
         l.Put(w, 257);
         d.Put(w, 0);
         l.Put(w, 256);
         if (w.BitCount() % 8 == 0) return w.Done();
       }
     },
     InflateOk, InflateFailure::None, Text("aaaaaa")},
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class InflateStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(InflateStreams, EndWithTheirResult) {
  const StreamCase& c = GetParam();
  const Decoded d = Inflate(c.stream());
  EXPECT_EQ(d.result, c.result);
  EXPECT_EQ(d.failure, c.failure);
  EXPECT_EQ(d.out, c.output);
}

INSTANTIATE_TEST_SUITE_P(Streams, InflateStreams, ::testing::ValuesIn(kStreams), CaseName());

// Every strict prefix of a valid stream runs out of input: never a success,
// and never a byte that the whole stream would not give.
TEST(InflateTruncated, EveryPrefixRunsOutOfInput) {
  BitWriter w;
  w.Stored(false, Text("stored bytes, "));
  w.Header(false, 1);
  FixedBytes(w, Text("fixed "));
  FixedMatch(w, 20, 3);
  FixedLiteral(w, 256);
  std::vector<int> lit = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
  DynamicHeader(w, true, lit, {1});
  const Huffman code(lit);
  code.Put(w, 'a');
  code.Put(w, 257);
  w.Code(0, 1);
  code.Put(w, 256);
  const Stream whole = w.Done();
  const Decoded full = Inflate(whole);
  ASSERT_EQ(full.result, InflateOk);
  for (size_t n = 0; n < whole.size(); ++n) {
    const Decoded d = Inflate(Stream(whole.begin(), whole.begin() + n));
    EXPECT_EQ(d.result, InflateDataError) << "cut at " << n;
    EXPECT_EQ(d.failure, InflateFailure::InputExhausted) << "cut at " << n;
    EXPECT_TRUE(d.out.empty()) << "cut at " << n;
  }
}

// ---- one workspace for stream after stream ----------------------------------

struct NamedStream {
  std::string name;
  Stream bytes;
};

// Streams that stop where a stream has the most to leave behind: windows
// flushed and wrapped, input bytes not yet read in the buffer, a block's
// tables built.
std::vector<NamedStream> StreamsThatStopMidway() {
  BitWriter invalid;
  invalid.Stored(false, Pattern(40000));
  invalid.Header(true, 1);
  FixedBytes(FixedLiteral(FixedBytes(invalid, Pattern(50)), 286), Pattern(3000));
  BitWriter unfinished;
  unfinished.Stored(false, Pattern(40000));
  std::vector<int> lit = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
  BitWriter unended;
  DynamicHeader(unended, true, lit, {1});
  const Huffman code(lit);
  for (int i = 0; i < 300; ++i) code.Put(unended, 'a');
  code.Put(unended, 257);
  unended.Code(0, 1);  // distance 1
  code.Put(unended, 257);
  return {{"40000 stored bytes, then symbol 286 with input behind it", invalid.Done()},
          {"40000 stored bytes and no final block", unfinished.Done()},
          {"a dynamic block that ends without its end-of-block code", unended.Done()}};
}

// Every stream of the tables above, and those that stop midway, in one
// list: good and bad, of every block type.
std::vector<NamedStream> EveryStream() {
  std::vector<NamedStream> all = StreamsThatStopMidway();
  for (const OutputCase& c : kOutputs) all.push_back({c.name, c.stream()});
  for (const StreamCase& c : kStreams) all.push_back({c.name, c.stream()});
  return all;
}

// One workspace decodes every stream, one after another and then again in
// the other order, exactly as fresh state decodes it: nothing one stream
// leaves in the window, the input buffer or the tables reaches the next.
TEST(InflateWorkspace, DecodesStreamAfterStreamAsFreshStateDoes) {
  const std::vector<NamedStream> streams = EveryStream();
  Workspace workspace;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < streams.size(); ++k) {
      const NamedStream& s = streams[pass == 0 ? k : streams.size() - 1 - k];
      SCOPED_TRACE(s.name);
      const Decoded fresh = Inflate(s.bytes);
      const Decoded reused = Inflate(s.bytes, 0, &workspace.w);
      EXPECT_EQ(reused.result, fresh.result);
      EXPECT_EQ(reused.failure, fresh.failure);
      EXPECT_EQ(reused.flushes, fresh.flushes);
      EXPECT_TRUE(reused.out == fresh.out) << "output differs";
    }
  }
}

// Once the workspace is made, no stream asks the heap for memory: not the
// fixed codes' tables, not a dynamic block's, not the buffers.
TEST(InflateWorkspace, AsksTheHeapForNothingPerStream) {
  const std::vector<NamedStream> streams = EveryStream();
  Workspace workspace;
  for (const NamedStream& s : streams) {
    const uint64_t before = host::MemAllocCalls();
    Inflate(s.bytes, 0, &workspace.w);
    EXPECT_EQ(host::MemAllocCalls(), before) << s.name;
  }
}

// A code whose tables outgrow the workspace's room: an incomplete distance
// code whose only code is 15 bits long has a root of 2^15 entries. Its
// block takes them from the heap and gives them back; the next stream
// needs nothing from the heap again.
TEST(InflateWorkspace, ACodeThatOutgrowsTheRoomTakesTheHeapForItsBlock) {
  const Stream outgrowing = DynamicBlock(kSmallLiterals, {15}, [](BitWriter& w, const Huffman& lit, const Huffman&) {
    lit.Put(w, 'a');
    PutMatch3(w, lit);
    w.Code(0, 15);
    for (int i = 0; i < 100; ++i) lit.Put(w, 'a');
    lit.Put(w, 256);
  });
  const Stream next = Literals(Text("after"));
  Workspace workspace;
  uint64_t before = host::MemAllocCalls();
  const Decoded d = Inflate(outgrowing, 0, &workspace.w);
  EXPECT_EQ(d.result, InflateOk);
  EXPECT_EQ(d.failure, InflateFailure::None);
  EXPECT_TRUE(d.out == Stream(104, 'a'));
  EXPECT_GT(host::MemAllocCalls(), before) << "the root of 2^15 entries fits no workspace";
  before = host::MemAllocCalls();
  EXPECT_TRUE(Inflate(next, 0, &workspace.w).out == Text("after"));
  EXPECT_EQ(host::MemAllocCalls(), before);
}

}  // namespace
