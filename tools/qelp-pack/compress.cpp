#include "compress.h"

#include <libdeflate.h>
#include <zlib.h>
#include <zopfli/deflate.h>

#include <algorithm>
#include <cstdlib>

namespace qelp {
namespace {

// Zopfli's passes over each block: the gain past 5 is small for the time
// (bench/pack_size.sh measures the level against the others).
constexpr int kZopfliIterations = 5;
// Zopfli keeps a model of what it compresses at once in memory that grows
// with it (its own master block is 1 MB: 42 MB resident for one thread),
// so data goes in parts of this size (18 MB), about 0.02% larger; measured
// on 2 MiB of C headers at 5 iterations.
constexpr size_t kZopfliPart = 250000;

uint64_t BitsOf(size_t bytes, unsigned char bitPointer) {
  return bitPointer == 0 ? uint64_t{bytes} * 8 : (uint64_t{bytes} - 1) * 8 + bitPointer;
}

struct Shape {
  uint64_t lastHeaderBit = 0;  // where the final block's header starts
  uint64_t bits = 0;           // the length of the stream
};

// The shape of a whole raw deflate stream, read by zlib's inflate stopping
// at the end of every block (Z_BLOCK): there it reports the bits it left
// unused of the last byte it took, and whether the block was the last. Only our own compressor's output comes here:
// damage is a fault.
Shape ShapeOf(const Bytes& stream) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw Failure("out of memory");
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  static thread_local uint8_t discard[1 << 16];
  Shape shape;
  const auto bitsTaken = [&] { return uint64_t{stream.size() - z.avail_in} * 8 - (z.data_type & 7); };
  for (;;) {
    z.next_out = discard;
    z.avail_out = sizeof discard;
    const int result = inflate(&z, Z_BLOCK);
    if (result == Z_STREAM_END) break;
    // Z_OK means progress; anything else (no progress, damage) is a fault.
    if (result != Z_OK) {
      inflateEnd(&z);
      throw Failure("the compressor's output does not inflate; this is a fault of qelp-pack");
    }
    // At the end of a block (128): the end of the stream when that block
    // was the last (64), else where the next block's header starts. At
    // the stream's end zlib drops the last byte's unused bits, so only
    // this moment tells the exact length.
    if (z.data_type & 128) (z.data_type & 64 ? shape.bits : shape.lastHeaderBit) = bitsTaken();
  }
  inflateEnd(&z);
  return shape;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t count) { return libdeflate_crc32(0, data, count); }

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count) { return libdeflate_crc32(crc, data, count); }

Deflater::Deflater(int level) : level_(level) {
  if (level <= 0) return;
  const int libdeflateLevel = std::min(level, kMaxLibdeflateLevel);
  compressor_ = libdeflate_alloc_compressor(libdeflateLevel);
  if (!compressor_) throw Failure("cannot set up compression level " + std::to_string(libdeflateLevel));
}

Deflater::~Deflater() { libdeflate_free_compressor(compressor_); }

std::optional<Bytes> Deflater::Whole(const uint8_t* data, size_t count) {
  if (!compressor_ || count <= 1) return std::nullopt;
  // Room for one byte less than the input: libdeflate gives up (returns
  // 0) exactly when deflating would not shrink the entry.
  Bytes out(count - 1);
  out.resize(libdeflate_deflate_compress(compressor_, data, count, out.data(), out.size()));
  if (level_ == kZopfliLevel) {
    DeflateBits zopfli = Zopfli(data, count, 0, true);
    if (zopfli.bytes.size() < count && (out.empty() || zopfli.bytes.size() < out.size())) out.swap(zopfli.bytes);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

DeflateBits Deflater::Zopfli(const uint8_t* data, size_t count, size_t window, bool final) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = kZopfliIterations;
  unsigned char bitPointer = 0, *out = nullptr;
  size_t size = 0;
  for (size_t at = 0; at < count; at += kZopfliPart) {
    const size_t end = std::min(count, at + kZopfliPart);
    ZopfliDeflatePart(&options, 2, final && end == count, data - window, window + at, window + end, &bitPointer, &out,
                      &size);
  }
  DeflateBits bits;
  bits.bytes.assign(out, out + size);
  bits.bits = BitsOf(size, bitPointer);
  std::free(out);
  return bits;
}

DeflateBits Deflater::LibdeflatePiece(const uint8_t* data, size_t count, bool final) {
  DeflateBits piece;
  piece.bytes.resize(libdeflate_deflate_compress_bound(compressor_, count));
  piece.bytes.resize(libdeflate_deflate_compress(compressor_, data, count, piece.bytes.data(), piece.bytes.size()));
  if (piece.bytes.empty()) throw Failure("libdeflate gave no output within its own bound");
  const Shape shape = ShapeOf(piece.bytes);
  piece.bits = shape.bits;
  if (!final) piece.bytes[shape.lastHeaderBit / 8] &= static_cast<uint8_t>(~(1u << (shape.lastHeaderBit % 8)));
  return piece;
}

DeflateBits Deflater::Piece(const uint8_t* data, size_t count, size_t window, bool final) {
  DeflateBits best = LibdeflatePiece(data, count, final);
  if (level_ != kZopfliLevel) return best;
  DeflateBits zopfli = Zopfli(data, count, window, final);
  return zopfli.bits < best.bits ? zopfli : best;
}

void BitJoiner::PushBits(uint32_t value, unsigned count) {
  partial_ |= value << partialBits_;
  partialBits_ += count;
  if (partialBits_ >= 8) {
    out_.push_back(static_cast<uint8_t>(partial_));
    partial_ >>= 8;
    partialBits_ -= 8;
  }
}

// A piece may hold stored blocks, whose data starts at the next byte
// boundary counted from where the piece was made to start: so a piece
// starts at a byte boundary. An empty stored block gets there (three
// header bits, the padding, a length of 0 and its complement).
void BitJoiner::AlignToByte() {
  if (partialBits_ == 0) return;
  PushBits(0, 3);
  if (partialBits_ > 0) PushBits(0, 8 - partialBits_);
  for (uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) out_.push_back(b);
}

void BitJoiner::Append(const DeflateBits& piece) {
  AlignToByte();
  const size_t whole = static_cast<size_t>(piece.bits / 8);
  out_.insert(out_.end(), piece.bytes.begin(), piece.bytes.begin() + static_cast<ptrdiff_t>(whole));
  const unsigned rest = piece.bits % 8;
  if (rest > 0) PushBits(piece.bytes[whole] & ((1u << rest) - 1), rest);
}

Bytes BitJoiner::TakeBytes() {
  Bytes taken;
  taken.swap(out_);
  return taken;
}

Bytes BitJoiner::Finish() {
  if (partialBits_ > 0) out_.push_back(static_cast<uint8_t>(partial_));
  partial_ = 0;
  partialBits_ = 0;
  return TakeBytes();
}

}  // namespace qelp
