#include "compress.h"

#include <libdeflate.h>

#include "crypt.h"

namespace qelp {

uint32_t Crc32(const uint8_t* data, size_t count) { return libdeflate_crc32(0, data, count); }

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count) { return libdeflate_crc32(crc, data, count); }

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
