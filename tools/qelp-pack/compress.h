// Entry data as the package stores it: deflated with libdeflate when that
// makes it smaller, stored otherwise, then encrypted when a password is set.
#pragma once

#include <cstdint>
#include <string>

#include "zipwriter.h"

struct libdeflate_compressor;

namespace qelp {

constexpr int kMinLevel = 0;
constexpr int kMaxLevel = 12;

class EntryEncoder {
 public:
  // Level 0 stores; 1 to 12 are libdeflate's levels. An empty password
  // means no encryption.
  EntryEncoder(int level, std::string password);
  ~EntryEncoder();
  EntryEncoder(const EntryEncoder&) = delete;
  EntryEncoder& operator=(const EntryEncoder&) = delete;

  // Fills method, crc, sizes, data and the encryption flag of `entry`.
  void Encode(const Bytes& content, ZipEntry& entry);
  // For data that is already compressed: only the encryption, if any.
  void EncryptStored(ZipEntry& entry);

 private:
  libdeflate_compressor* compressor_ = nullptr;
  std::string password_;
};

uint32_t Crc32(const uint8_t* data, size_t count);
// The CRC-32 of what `crc` covered followed by `data`.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count);

}  // namespace qelp
