// Raw deflate streams (no zlib or gzip wrapper) from encoders other than
// qelp-pack's, for the tests and the benchmarks. An encoder that fails
// gives an empty stream, which no test takes for a good one.
#pragma once

#include <libdeflate.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> ZlibRawDeflate(const uint8_t* data, size_t size, int level = 9,
                                           int strategy = Z_DEFAULT_STRATEGY, int windowBits = 15, int memLevel = 8) {
  z_stream z = {};
  if (deflateInit2(&z, level, Z_DEFLATED, -windowBits, memLevel, strategy) != Z_OK) return {};
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 64);
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool ended = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(ended ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

inline std::vector<uint8_t> LibdeflateRawDeflate(const uint8_t* data, size_t size, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  if (!c) return {};
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, size));
  out.resize(libdeflate_deflate_compress(c, data, size, out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}
