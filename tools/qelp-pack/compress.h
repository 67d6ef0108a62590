// Entry data as the package stores it, deflated by libdeflate, or at the
// top level by zopfli where that comes out smaller.
//
// libdeflate compresses a buffer at a time, so a large file is deflated
// in pieces and the pieces are joined into one stream: each piece's last
// block loses its "final" bit, and an empty stored block brings the next
// piece to a byte boundary, as zlib's sync flush does. A libdeflate piece
// refers to nothing before it; a zopfli piece may refer to the 32 KiB
// window in front of it.
#pragma once

#include <cstdint>
#include <optional>

#include "bytes.h"

struct libdeflate_compressor;

namespace qelp {

constexpr int kMinLevel = 0;
constexpr int kMaxLibdeflateLevel = 12;
// Zopfli, wherever it beats level 12.
constexpr int kZopfliLevel = 13;
constexpr int kMaxLevel = kZopfliLevel;
constexpr size_t kDeflateWindow = 32 * 1024;

// Deflate bits: whole bytes, and `bits % 8` bits of one more when `bits`
// is not a multiple of 8 (the low bits of the last byte, as deflate fills
// them).
struct DeflateBits {
  Bytes bytes;
  uint64_t bits = 0;
};

// One per thread: libdeflate's compressor keeps state.
class Deflater {
 public:
  // 1 to 12 are libdeflate's levels, 13 adds zopfli.
  explicit Deflater(int level);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `count` bytes as one whole deflate stream; empty when that would not
  // be smaller than `count`.
  std::optional<Bytes> Whole(const uint8_t* data, size_t count);
  // `count` bytes at `data` as deflate blocks that may refer to the
  // `window` bytes before `data`; the stream's last when `final`.
  DeflateBits Piece(const uint8_t* data, size_t count, size_t window, bool final);

 private:
  DeflateBits LibdeflatePiece(const uint8_t* data, size_t count, bool final);
  DeflateBits Zopfli(const uint8_t* data, size_t count, size_t window, bool final);
  int level_;
  libdeflate_compressor* compressor_ = nullptr;
};

// Joins deflate pieces into one stream and hands it out in whole bytes.
class BitJoiner {
 public:
  void Append(const DeflateBits& piece);
  // The whole bytes joined so far, handed out once.
  Bytes TakeBytes();
  // The rest, with the last byte's unused bits zero.
  Bytes Finish();

 private:
  void PushBits(uint32_t value, unsigned count);
  void AlignToByte();
  Bytes out_;
  uint32_t partial_ = 0;
  unsigned partialBits_ = 0;
};

uint32_t Crc32(const uint8_t* data, size_t count);
// The CRC-32 of what `crc` covered followed by `data`.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count);

}  // namespace qelp
