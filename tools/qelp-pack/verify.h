// Entry data checked the way the stub's CRC-32 test sees it, read and
// decoded in a stream: memory stays fixed (one input buffer, one output
// buffer and the decoder's 32 KiB window) however large the entry is, and
// the time follows the amount of data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "source.h"

namespace qelp {

// A deflate decoder that takes its input in pieces. The packer uses zlib's;
// the stub's own decoder can stand in for it behind the same interface.
class Inflater {
 public:
  using Output = std::function<void(const uint8_t* data, size_t count)>;
  enum class Step { kNeedInput, kEnd, kDamaged };

  virtual ~Inflater() = default;
  // Decodes what it can of `in` (count bytes), handing every decoded piece
  // to `out` before it returns; *used says how much of `in` it took.
  virtual Step Inflate(const uint8_t* in, size_t count, size_t* used, const Output& out) = 0;
};

using InflaterFactory = std::function<std::unique_ptr<Inflater>()>;

std::unique_ptr<Inflater> MakeZlibInflater();

// The stored data of one plain (unencrypted) entry, as the local header
// describes it.
struct EntryData {
  uint64_t offset = 0;  // of the first data byte in `source`
  uint32_t compressedSize = 0;
  uint16_t method = 0;
  uint32_t uncompressedSize = 0;
  uint32_t crc = 0;
};

// Why the entry would fail the stub's CRC-32 test, or empty when it
// decodes to exactly uncompressedSize bytes with that CRC-32. Decoding
// stops as soon as it passes the stated size.
std::string DataProblem(const ByteSource& source, const EntryData& entry,
                        const InflaterFactory& makeInflater = MakeZlibInflater);

}  // namespace qelp
