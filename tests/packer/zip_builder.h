// Hand-built archives and packages for the packer's tests: each record is
// laid out field by field, so a test can break exactly the field it means.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "compress.h"
#include "crypt.h"
#include "header.h"
#include "tests/peer_encoders.h"
#include "zipformat.h"

namespace qelp::test {

struct Record {
  uint32_t signature = LocalHeaderSignature;
  uint16_t flags = 0;
  uint16_t method = MethodStored;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  std::string name;
  Bytes extra;
  Bytes data;
};

// A stored entry with its real CRC-32 and sizes.
inline Record Stored(const std::string& name, const std::string& content) {
  Record r;
  r.name = name;
  r.data.assign(content.begin(), content.end());
  r.crc = Crc32(r.data.data(), r.data.size());
  r.compressedSize = r.uncompressedSize = static_cast<uint32_t>(content.size());
  return r;
}

// Content that deflates well, and content that does not.
inline Bytes Text(size_t size) {
  Bytes b;
  while (b.size() < size) {
    const std::string line = "line " + std::to_string(b.size()) + " of a text that repeats itself\n";
    b.insert(b.end(), line.begin(), line.end());
  }
  b.resize(size);
  return b;
}

inline Bytes Noise(size_t size) {
  Bytes b(size);
  SecureRandom(b.data(), b.size());
  return b;
}

// A raw deflate stream from zlib, an encoder other than the packer's.
inline Bytes Deflated(const Bytes& content, int level = 6) { return ZlibRawDeflate(content.data(), content.size(), level); }

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// From "version needed" to the name length, as both headers have them.
inline void PutSharedFields(Bytes& b, const Record& r, uint32_t compressedSize) {
  Put16(b, 20);
  Put16(b, r.flags);
  Put16(b, r.method);
  Put16(b, 0);
  Put16(b, 0x21);
  Put32(b, r.crc);
  Put32(b, compressedSize);
  Put32(b, r.uncompressedSize);
  Put16(b, static_cast<uint32_t>(r.name.size()));
}

inline Bytes LocalHeader(const Record& r) {
  Bytes b;
  Put32(b, r.signature);
  PutSharedFields(b, r, r.compressedSize);
  Put16(b, static_cast<uint32_t>(r.extra.size()));
  PutText(b, r.name);
  Append(b, r.extra);
  Append(b, r.data);
  return b;
}

inline Bytes Descriptor(const Record& r, bool withSignature) {
  Bytes b;
  if (withSignature) Put32(b, DataDescriptorSignature);
  Put32(b, r.crc);
  Put32(b, static_cast<uint32_t>(r.data.size()));
  Put32(b, r.uncompressedSize);
  return b;
}

inline Bytes CentralHeader(const Record& r, uint32_t localOffset) {
  Bytes b;
  Put32(b, CentralHeaderSignature);
  Put16(b, 20);  // made by
  PutSharedFields(b, r, static_cast<uint32_t>(r.data.size()));
  for (int i = 0; i < 4; ++i) Put16(b, 0);  // extra, comment, disk, internal attributes
  Put32(b, 0);
  Put32(b, localOffset);
  PutText(b, r.name);
  return b;
}

inline Bytes EndRecord(size_t count, size_t centralSize, uint32_t centralOffset) {
  Bytes b;
  Put32(b, EndRecordSignature);
  Put32(b, 0);
  Put16(b, static_cast<uint32_t>(count));
  Put16(b, static_cast<uint32_t>(count));
  Put32(b, static_cast<uint32_t>(centralSize));
  Put32(b, centralOffset);
  Put16(b, 0);
  return b;
}

// The records one after another from `base`, with a central directory
// whose offsets count from the start of the file; a record with bit 3
// gets a signed data descriptor behind its data.
inline Bytes Archive(const std::vector<Record>& records, uint32_t base) {
  Bytes out, central;
  for (const Record& r : records) {
    Append(central, CentralHeader(r, static_cast<uint32_t>(base + out.size())));
    Append(out, LocalHeader(r));
    if (r.flags & EntryHasDescriptor) Append(out, Descriptor(r, true));
  }
  const uint32_t centralOffset = static_cast<uint32_t>(base + out.size());
  Append(out, central);
  Append(out, EndRecord(records.size(), central.size(), centralOffset));
  return out;
}

inline Bytes StandInStub() { return Bytes(StubSize, 0); }

// Stub, header (when given) and archive.
inline Bytes Package(const Bytes* header, const Bytes& archive) {
  Bytes out = StandInStub();
  if (header) Append(out, *header);
  Append(out, archive);
  return out;
}

inline Bytes DefaultHeader() {
  const auto block = BuildHeader(HeaderSettings{});
  return Bytes(block.begin(), block.end());
}

inline Bytes WithHeader(const Bytes& archive) {
  const Bytes header = DefaultHeader();
  return Package(&header, archive);
}

}  // namespace qelp::test
