#include "walk.h"

#include <cstdio>

namespace qelp {
namespace {


std::string Hex32(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "%02X %02X %02X %02X", v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF, v >> 24);
  return text;
}

}  // namespace

LocalHeader ParseLocalHeader(const uint8_t* p) {
  LocalHeader h;
  h.signature = Get32(p);
  h.versionNeeded = Get16(p + 4);
  h.flags = Get16(p + 6);
  h.method = Get16(p + 8);
  h.modTime = Get16(p + 10);
  h.modDate = Get16(p + 12);
  h.crc = Get32(p + 14);
  h.compressedSize = Get32(p + 18);
  h.uncompressedSize = Get32(p + 22);
  h.nameLength = Get16(p + 26);
  h.extraLength = Get16(p + 28);
  return h;
}

std::string Walk::EndInWords() const {
  const std::string at = " at offset " + std::to_string(endOffset);
  switch (end) {
    case WalkEnd::kCentralDirectory: return "the central directory" + at;
    case WalkEnd::kEndRecord: return "the end of central directory record" + at;
    case WalkEnd::kEndOfFile: return "the end of the file" + at;
    case WalkEnd::kOtherSignature: return "bytes " + Hex32(endSignature) + at + ", which are no header";
    case WalkEnd::kTruncatedHeader: return "a local header" + at + " that the end of the file cuts short";
    case WalkEnd::kEmptyName: return "an entry with an empty name" + at + " (the stub stops: \"Filename fehlt .\")";
    case WalkEnd::kDataPastEnd: return "the end of the file inside the data of the entry" + at;
    case WalkEnd::kPastTwoGiB: return "offset " + std::to_string(endOffset) + ", past the 2 GiB the stub can seek to";
  }
  return {};
}

Walk WalkArchive(const ByteSource& package, uint64_t base) {
  Walk walk;
  uint64_t pos = base;
  for (;;) {
    walk.endOffset = pos;
    if (pos > kMaxPackageSize) {
      walk.end = WalkEnd::kPastTwoGiB;
      return walk;
    }
    Bytes raw = package.ReadSome(pos, kLocalHeaderSize);
    if (raw.size() < 4) {
      walk.end = WalkEnd::kEndOfFile;
      return walk;
    }
    const uint32_t signature = Get32(raw.data());
    walk.endSignature = signature;
    if (signature == kDescriptorSignature) {
      pos += kDescriptorSize;
      continue;
    }
    if (signature != kLocalSignature && signature != kOddLocalSignature) {
      walk.end = signature == kCentralSignature ? WalkEnd::kCentralDirectory
               : signature == kEndSignature     ? WalkEnd::kEndRecord
                                                : WalkEnd::kOtherSignature;
      return walk;
    }
    if (raw.size() < kLocalHeaderSize) {
      walk.end = WalkEnd::kTruncatedHeader;
      return walk;
    }
    WalkedEntry entry;
    entry.offset = pos;
    entry.header = ParseLocalHeader(raw.data());
    const uint64_t nameAt = pos + kLocalHeaderSize;
    const Bytes name = package.ReadSome(nameAt, entry.header.nameLength);
    entry.extra = package.ReadSome(nameAt + name.size(), entry.header.extraLength);
    // A name cut by the end of the file is still an entry to the stub: it
    // lists what was there to read, and its walk ends after it.
    entry.rawName.assign(name.begin(), name.end());
    entry.name = entry.rawName.substr(0, entry.rawName.find('\0'));
    if (entry.name.empty()) {
      walk.end = WalkEnd::kEmptyName;
      return walk;
    }
    if (name.size() < entry.header.nameLength) {
      walk.entries.push_back(std::move(entry));
      walk.end = WalkEnd::kTruncatedHeader;
      return walk;
    }
    entry.dataOffset = nameAt + entry.header.nameLength + entry.header.extraLength;
    const uint64_t next = entry.dataOffset + entry.header.compressedSize;
    walk.entries.push_back(std::move(entry));
    if (next > package.Size()) {
      walk.end = WalkEnd::kDataPastEnd;
      return walk;
    }
    pos = next;
  }
}

}  // namespace qelp
