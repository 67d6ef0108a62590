// Deflate decoder (RFC 1951) for ZIP compression method 8.
//
// A core that takes bytes: the caller hands it a refill function that
// delivers the entry's compressed bytes (already decrypted) and a flush
// function that takes the decoded bytes, a whole 32,768-byte window at a
// time and the rest at the end. It reads no file and no global of another
// module, so the stub, the packer's check, the fuzzers and the benchmarks
// all run this very code.
//
// Format notes (RFC 1951):
// - A stream is a sequence of blocks. Each starts with 3 bits: BFINAL, then
//   BTYPE (0 stored, 1 fixed Huffman codes, 2 dynamic Huffman codes,
//   3 reserved). Bits are packed least significant bit first; Huffman codes
//   are packed starting with their most significant bit, which is why the
//   decoding tables are indexed with bit-reversed codes.
// - Stored: skip to the next byte boundary, LEN and NLEN (16 bits each,
//   NLEN = ~LEN), then LEN raw bytes.
// - Huffman blocks code literals 0-255, the end of block 256, and lengths
//   257-285 (3 to 258, with 0 to 5 extra bits), each length followed by a
//   distance code 0-29 (1 to 32,768, with 0 to 13 extra bits). Symbols
//   286/287 and distances 30/31 can be given codes but never be used.
// - Dynamic blocks first send HLIT, HDIST, HCLEN and the code lengths of a
//   19-symbol code-length code, then the literal/length and distance code
//   lengths in that code, with run-length symbols 16 (repeat the previous
//   length 3-6 times), 17 (3-10 zeros) and 18 (11-138 zeros).
#pragma once

#include <cstdint>

// Results of the decoder and of its block routines.
enum : int {
  InflateOk = 0,
  InflateDataError = 1,
  InflateBadCode = 2,  // an oversubscribed code, or the reserved block type 3
};

// Why a stream was refused, beside the three result codes: the tests and
// the packer's check say which rule a stream broke.
enum class InflateFailure : uint8_t {
  None,
  ReservedBlockType,
  StoredLengthCheck,   // NLEN is not the complement of LEN
  OversubscribedCode,
  IncompleteCode,      // a literal/length or code-length code with unused patterns
  RepeatPastEnd,       // a code-length repeat runs past HLIT + HDIST lengths
  InvalidCode,         // an unused bit pattern, literal/length 286/287, distance 30/31
  NoTable,             // a symbol is needed from a code whose lengths were all zero
  DistanceTooFar,      // a back-reference before the entry's first output byte
  InputExhausted,      // the block needs bits the entry does not have
};

// One table entry. Op tells what it is:
//   0-13  a length or distance base (Value) followed by Op extra bits
//   15    end of block
//   16    a literal byte or plain symbol (Value)
//   17-32 a link: the code goes on in SubTable, indexed by Op - 16 more bits
//   99    an invalid code
// Bits is the number of bits the entry takes at its level.
struct CodeEntry {
  uint8_t Op;
  uint8_t Bits;
  uint16_t Value;
  CodeEntry* SubTable;
};

constexpr uint8_t OpEndOfBlock = 15;
constexpr uint8_t OpLiteral = 16;
constexpr uint8_t OpInvalid = 99;

// The newest table of a chain; each table's link to the next older one is
// the SubTable of the entry just before the table (tables[-1]).
using TableChain = CodeEntry*;

// Room for decoding tables that is kept and used again: tables are cut
// from it in turn, and it is emptied at once by setting Used to 0. A code
// whose tables do not fit gets the rest from the heap.
struct TableSpace {
  CodeEntry* Entries;
  uint32_t Capacity;
  uint32_t Used;
};

// Builds the tables of the code given by lengths[0..symbols-1]: symbols
// below plainSymbols decode to themselves, each later one to base and extra
// (indexed from plainSymbols). rootBits asks for the root's index bits and
// receives what it got. 0 for a complete code (or one of a single 1-bit
// code), 1 for another incomplete code (the tables are built all the same),
// 2 for an oversubscribed one (nothing built). Tables come from space when
// one is given and has room, else from the heap; they are added to chain,
// which FreeDecodeTables releases.
int BuildDecodeTable(const uint16_t* lengths, uint16_t symbols, uint16_t plainSymbols, const uint16_t* base,
                     const uint8_t* extra, CodeEntry*& root, TableChain& chain, int32_t& rootBits,
                     TableSpace* space = nullptr);
int FreeDecodeTables(TableChain head);

// The caller's two ends. Refill fills up to capacity bytes and returns how
// many it delivered; 0 means the entry's data has ended, and it is not
// called again. Flush takes count decoded bytes; what it does with them
// (write them, run the CRC over what was written) is the caller's.
struct InflateIo {
  int32_t (*Refill)(void* context, uint8_t* buffer, int32_t capacity);
  void (*Flush)(void* context, const uint8_t* data, int32_t count);
  void* context;
};

constexpr int32_t InflateWindowSize = 32768;
constexpr int32_t InflateInputSize = 32768;

// What decoding needs beyond one stream's bits and positions, made once
// and used for stream after stream (the entries of a package): the input
// buffer, the window, the fast path's flat tables, the fixed codes' tables
// (built at the first fixed block, then kept) and room for the tables of
// one dynamic block. A stream never sees what an earlier one left in it.
struct InflateWorkspace {
  uint8_t* InputBuffer;
  uint8_t* Window;
  uint32_t* PackedLiterals;  // the fast path's flat copies of the block's codes
  uint32_t* PackedDistances;
  CodeEntry* FixedLiteralTable;
  CodeEntry* FixedDistanceTable;
  int32_t FixedLiteralBits;
  int32_t FixedDistanceBits;
  TableChain FixedChain;
  TableSpace FixedTables;
  TableSpace BlockTables;
};

// The decoder's state for one entry.
struct InflateState {
  uint32_t BitBuffer;    // input bits not yet consumed; the next is bit 0
  uint16_t BitCount;     // valid bits in BitBuffer
  uint16_t PaddingBits;  // the top bits of BitBuffer that lie past the end of the input
  uint8_t* InputBuffer;  // the workspace's
  uint16_t InputPos;
  int32_t InputCount;
  bool InputEnded;       // Refill has delivered nothing
  uint8_t* Window;       // the workspace's
  uint16_t WindowPos;
  bool WindowWrapped;    // the window was flushed once, so all of it is history
  InflateWorkspace* Workspace;
  InflateFailure Failure;
  InflateIo Io;
};

extern const uint16_t BitMask[17];

// Bases and extra-bit counts of the length symbols 257-287 and the distance
// symbols 0-31, given to BuildDecodeTable; the two unusable symbols at the
// end of each have 99 extra bits, an invalid code.
extern const uint16_t LengthBase[31];
extern const uint8_t LengthExtra[31];
extern const uint16_t DistanceBase[32];
extern const uint8_t DistanceExtra[32];

// Decodes one deflate stream from io.Refill to io.Flush: 0 when its final
// block ended well, 1 for a data error, 2 for an oversubscribed code or the
// reserved block type. After an error, the window content not yet flushed
// is dropped. When failure is given it receives the reason.
int InflateStream(const InflateIo& io, InflateFailure* failure = nullptr);

// The same with a workspace the caller keeps for many streams: no memory
// is asked for per stream (but for a dynamic block whose tables outgrow
// the workspace's room). Create it once, free it once at the end.
void CreateInflateWorkspace(InflateWorkspace& workspace);
void FreeInflateWorkspace(InflateWorkspace& workspace);
int InflateStream(const InflateIo& io, InflateWorkspace& workspace, InflateFailure* failure = nullptr);

// The steps of InflateStream, for tests: InflateBegin sets up the state
// of one stream over a workspace.
void InflateBegin(InflateState& s, const InflateIo& io, InflateWorkspace& workspace);
int InflateBlock(InflateState& s, bool& last);
int InflateStored(InflateState& s);
int InflateFixed(InflateState& s);
int InflateDynamic(InflateState& s);
int InflateCodes(InflateState& s, const CodeEntry* lt, const CodeEntry* dt, int32_t lb, int32_t db);
void NeedBits(InflateState& s, uint16_t n);
void DumpBits(InflateState& s, uint16_t n);
void PutWindowByte(InflateState& s, uint8_t b);
void FlushWindow(InflateState& s, uint16_t count);
