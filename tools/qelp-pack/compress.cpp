#include "compress.h"

#include <libdeflate.h>

#include "crypt.h"

namespace qelp {

uint32_t Crc32(const uint8_t* data, size_t count) { return libdeflate_crc32(0, data, count); }

EntryEncoder::EntryEncoder(int level, std::string password) : password_(std::move(password)) {
  if (level > 0) {
    compressor_ = libdeflate_alloc_compressor(level);
    if (!compressor_) throw Failure("cannot set up compression level " + std::to_string(level));
  }
}

EntryEncoder::~EntryEncoder() { libdeflate_free_compressor(compressor_); }

void EntryEncoder::Encode(const Bytes& content, ZipEntry& entry) {
  entry.crc = Crc32(content.data(), content.size());
  entry.uncompressedSize = static_cast<uint32_t>(content.size());
  entry.method = MethodStored;
  entry.data.clear();
  if (compressor_ && content.size() > 1) {
    // Room for one byte less than the input: libdeflate gives up (returns
    // 0) exactly when deflating would not shrink the entry.
    entry.data.resize(content.size() - 1);
    const size_t n = libdeflate_deflate_compress(compressor_, content.data(), content.size(), entry.data.data(),
                                                 entry.data.size());
    entry.data.resize(n);
    if (n > 0) entry.method = MethodDeflated;
  }
  if (entry.method == MethodStored) entry.data = content;
  EncryptStored(entry);
}

void EntryEncoder::EncryptStored(ZipEntry& entry) {
  if (password_.empty()) return;
  entry.data = EncryptEntry(password_, entry.crc, entry.data.data(), entry.data.size());
  entry.flags |= EntryEncrypted;
}

}  // namespace qelp

namespace qelp {

std::string DataProblem(uint16_t method, const Bytes& data, uint32_t uncompressedSize, uint32_t crc) {
  if (method == MethodStored) {
    if (data.size() != uncompressedSize) return "its stored size and its size differ";
    return Crc32(data.data(), data.size()) == crc ? "" : "its data does not match its CRC-32";
  }
  // Deflate gives at most 258 bytes for each 2 bits of input (a ratio of
  // 1032 to 1). A stated size beyond that is refused before any memory is
  // set aside for it: a hostile header could otherwise ask for 4 GiB.
  constexpr uint64_t kMostPerInputByte = 1032;
  if (uncompressedSize > data.size() * kMostPerInputByte + 258) return "its data inflates to less than its size";
  Bytes out(uncompressedSize);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) throw Failure("out of memory");
  size_t produced = 0;
  const libdeflate_result result =
      libdeflate_deflate_decompress_ex(d, data.data(), data.size(), out.data(), out.size(), nullptr, &produced);
  libdeflate_free_decompressor(d);
  if (result == LIBDEFLATE_BAD_DATA) return "its deflated data is damaged";
  if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return "its data inflates to more than its size";
  if (result != LIBDEFLATE_SUCCESS) return "its deflated data is damaged";
  if (produced != uncompressedSize) return "its data inflates to less than its size";
  return Crc32(out.data(), produced) == crc ? "" : "its data does not match its CRC-32";
}

}  // namespace qelp
