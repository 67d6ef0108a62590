// Builds ZIP archives byte by byte for tests, so that each malformed case
// states the one field it breaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/package_format.h"

using Bytes = std::vector<uint8_t>;

struct ByteWriter {
  Bytes bytes;
  ByteWriter& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  ByteWriter& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  ByteWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteWriter& raw(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  size_t size() const { return bytes.size(); }
};

// One stored entry as a local header, name, extra field and data. Fields
// that a case breaks are set after construction.
struct LocalEntry {
  uint32_t signature = LocalHeaderSignature;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t modTime = 0;
  uint16_t modDate = 0;
  uint32_t crc = 0;
  std::string name;
  std::string extra;
  std::string data;
  // Sizes written in the header; -1 means the true data size.
  int64_t compressedSize = -1;
  int64_t uncompressedSize = -1;
  int64_t nameLength = -1;

  void WriteTo(ByteWriter& w) const {
    w.u32(signature).u16(20).u16(flags).u16(method).u16(modTime).u16(modDate).u32(crc);
    uint32_t size = compressedSize < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(compressedSize);
    w.u32(size).u32(uncompressedSize < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(uncompressedSize));
    w.u16(nameLength < 0 ? static_cast<uint16_t>(name.size()) : static_cast<uint16_t>(nameLength));
    w.u16(static_cast<uint16_t>(extra.size()));
    w.raw(name).raw(extra).raw(data);
  }
};

inline void WriteDescriptor(ByteWriter& w, bool withSignature, uint32_t crc, uint32_t size) {
  if (withSignature) w.u32(DataDescriptorSignature);
  w.u32(crc).u32(size).u32(size);
}

// A central directory header and end record, enough to make a walk stop
// where a real archive's walk stops.
inline void WriteCentralDirectory(ByteWriter& w, const std::string& name) {
  size_t start = w.size();
  w.u32(CentralHeaderSignature).u16(20).u16(20).u16(0).u16(0).u16(0).u16(0).u32(0).u32(0).u32(0);
  w.u16(static_cast<uint16_t>(name.size())).u16(0).u16(0).u16(0).u16(0).u32(0).u32(0).raw(name);
  w.u32(EndRecordSignature).u16(0).u16(0).u16(1).u16(1).u32(static_cast<uint32_t>(w.size() - start)).u32(0).u16(0);
}

inline void WriteEndRecord(ByteWriter& w) { w.u32(EndRecordSignature).u16(0).u16(0).u16(0).u16(0).u32(0).u32(0).u16(0); }
