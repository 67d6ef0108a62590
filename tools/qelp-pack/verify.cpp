/*
 * Checks one entry's data the way the stub's CRC-32 test would. Stored data is read in 64 KiB
 * pieces, and deflated data is fed piece by piece to an Inflater from the caller's factory. Every
 * decoded byte goes through a Tally that counts and checksums it, and Verdict compares the tally
 * with the size and CRC-32 the entry states; an empty answer means it would pass.
 */
#include "verify.h"

#include <zlib.h>

#include <algorithm>

#include "compress.h"
#include "zipformat.h"

namespace qelp {
namespace {

constexpr size_t kPieceSize = 64 * 1024;

class ZlibInflater : public Inflater {
 public:
  ZlibInflater() {
    // Negative window bits: a raw deflate stream, as ZIP stores it.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw Failure("out of memory");
  }
  ~ZlibInflater() override { inflateEnd(&stream_); }
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  // Drains zlib into the 64 KiB piece again and again, handing each filled part to out, until the
  // stream ends, fails, or can make no more progress with the input it has.
  Step Inflate(const uint8_t* in, size_t count, size_t* used, const Output& out) override {
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(count);
    for (;;) {
      stream_.next_out = piece_;
      stream_.avail_out = sizeof piece_;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      const size_t produced = sizeof piece_ - stream_.avail_out;
      if (produced > 0) out(piece_, produced);
      if (result == Z_STREAM_END) return Finish(count, used, Step::kEnd);
      if (result == Z_MEM_ERROR) throw Failure("out of memory");
      // Z_BUF_ERROR only says no progress was possible, which is not damage; any other code but
      // Z_OK is.
      if (result != Z_OK && result != Z_BUF_ERROR) return Finish(count, used, Step::kDamaged);
      // Z_BUF_ERROR or a full output piece: go on while there is input or
      // output was made; otherwise zlib needs more input.
      if (stream_.avail_in == 0 && stream_.avail_out != 0) return Finish(count, used, Step::kNeedInput);
      // Reached with input left or the piece full; a Z_BUF_ERROR that made nothing means zlib
      // waits for more input, and looping on would never end.
      if (result == Z_BUF_ERROR && produced == 0) return Finish(count, used, Step::kNeedInput);
    }
  }

 private:
  // used is what zlib took of this call's count bytes; the caller advances its position by it.
  Step Finish(size_t count, size_t* used, Step step) const {
    *used = count - stream_.avail_in;
    return step;
  }

  z_stream stream_{};
  uint8_t piece_[kPieceSize];
};

// Counts and checksums the decoded bytes; stops counting past the stated
// size, which is all the answer needs.
struct Tally {
  uint64_t size = 0;
  uint32_t crc = 0;
  bool tooLong = false;
  uint32_t limit = 0;

  void Add(const uint8_t* data, size_t count) {
    // tooLong sticks once the total would pass limit, e.g. limit 100 and two 64-byte adds: 64,
    // then 128 > 100. Counting and the CRC-32 carry on regardless.
    if (size + count > limit) tooLong = true;
    crc = Crc32Update(crc, data, count);
    size += count;
  }
};

// Too long wins over too short, which wins over a wrong CRC-32; empty means size and CRC-32 both
// match.
std::string Verdict(const Tally& t, const EntryData& e) {
  if (t.tooLong) return "its data inflates to more than its size";
  if (t.size != e.uncompressedSize) return "its data inflates to less than its size";
  return t.crc == e.crc ? "" : "its data does not match its CRC-32";
}

std::string StoredProblem(const ByteSource& source, const EntryData& e) {
  // Stored data is its own output, so the two sizes must agree before a byte is read.
  if (e.compressedSize != e.uncompressedSize) return "its stored size and its size differ";
  Tally tally;
  tally.limit = e.uncompressedSize;
  Bytes piece;
  for (uint64_t done = 0; done < e.compressedSize; done += piece.size()) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPieceSize, e.compressedSize - done));
    piece = source.Read(e.offset + done, want, "the entry's data");
    tally.Add(piece.data(), piece.size());
  }
  return Verdict(tally, e);
}

std::string DeflatedProblem(const ByteSource& source, const EntryData& e, const InflaterFactory& makeInflater) {
  const std::unique_ptr<Inflater> inflater = makeInflater();
  Tally tally;
  tally.limit = e.uncompressedSize;
  const Inflater::Output count = [&tally](const uint8_t* data, size_t n) { tally.Add(data, n); };
  Bytes piece;
  size_t at = 0;
  uint64_t read = 0;
  for (;;) {
    // The piece starts empty, so the first pass reads here too.
    if (at == piece.size()) {
      if (read == e.compressedSize) return "its deflated data is damaged";  // ends inside the stream
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kPieceSize, e.compressedSize - read));
      piece = source.Read(e.offset + read, want, "the entry's data");
      read += piece.size();
      at = 0;
    }
    size_t used = 0;
    const Inflater::Step step = inflater->Inflate(piece.data() + at, piece.size() - at, &used, count);
    at += used;
    // Checked before the step, so output beyond the stated size is reported as too long even if
    // the stream then turns out damaged.
    if (tally.tooLong) return Verdict(tally, e);
    if (step == Inflater::Step::kDamaged) return "its deflated data is damaged";
    if (step == Inflater::Step::kEnd) return Verdict(tally, e);
  }
}

}  // namespace

std::unique_ptr<Inflater> MakeZlibInflater() { return std::make_unique<ZlibInflater>(); }

std::string DataProblem(const ByteSource& source, const EntryData& entry, const InflaterFactory& makeInflater) {
  // Every method other than stored is decoded as deflate.
  if (entry.method == MethodStored) return StoredProblem(source, entry);
  return DeflatedProblem(source, entry, makeInflater);
}

}  // namespace qelp
