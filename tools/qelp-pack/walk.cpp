/*
 * Walks the archive header by header from the given base, stopping at the first thing that is no
 * local header and recording in the Walk why and where. Each header's name and extra field are
 * read with ReadSome, which may come back short near the file's end, and the data is skipped by
 * its compressed size. EndInWords turns the recorded end into a phrase.
 */
#include "walk.h"

#include <cstdio>
#include <cstring>

namespace qelp {
namespace {


std::string Hex32(uint32_t v) {
  char text[16];
  // Low byte first: 0x12345678 prints as "78 56 34 12".
  snprintf(text, sizeof text, "%02X %02X %02X %02X", v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF, v >> 24);
  return text;
}

}  // namespace

LocalHeader ParseLocalHeader(const uint8_t* p) {
  LocalHeader h;
  // Copies the bytes straight into the struct, so p must point at sizeof(LocalHeader) readable
  // bytes and the struct must lay out its fields as the header does.
  std::memcpy(&h, p, sizeof h);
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
    Bytes raw = package.ReadSome(pos, LocalHeaderSize);
    if (raw.size() < 4) {
      walk.end = WalkEnd::kEndOfFile;
      return walk;
    }
    const uint32_t signature = Get32(raw.data());
    walk.endSignature = signature;
    // A data descriptor is stepped over by its fixed size alone; its contents are not read.
    if (signature == DataDescriptorSignature) {
      pos += DataDescriptorSize;
      continue;
    }
    // The signature is judged before the length, so a central header or end record near the file's
    // end is recognised even when fewer bytes than a local header remain.
    if (signature != LocalHeaderSignature && signature != AlternateHeaderSignature) {
      walk.end = signature == CentralHeaderSignature ? WalkEnd::kCentralDirectory
               : signature == EndRecordSignature     ? WalkEnd::kEndRecord
                                                : WalkEnd::kOtherSignature;
      return walk;
    }
    if (raw.size() < LocalHeaderSize) {
      walk.end = WalkEnd::kTruncatedHeader;
      return walk;
    }
    WalkedEntry entry;
    entry.offset = pos;
    entry.header = ParseLocalHeader(raw.data());
    const uint64_t nameAt = pos + LocalHeaderSize;
    const Bytes name = package.ReadSome(nameAt, entry.header.NameLength);
    entry.extra = package.ReadSome(nameAt + name.size(), entry.header.ExtraLength);
    // A name cut by the end of the file is still an entry to the stub: it
    // lists what was there to read, and its walk ends after it.
    entry.rawName.assign(name.begin(), name.end());
    // The name ends at its first NUL: "a\0b" is walked as "a", and one that starts with NUL ends
    // the walk without an entry.
    entry.name = entry.rawName.substr(0, entry.rawName.find('\0'));
    if (entry.name.empty()) {
      walk.end = WalkEnd::kEmptyName;
      return walk;
    }
    if (name.size() < entry.header.NameLength) {
      walk.entries.push_back(std::move(entry));
      walk.end = WalkEnd::kTruncatedHeader;
      return walk;
    }
    entry.dataOffset = nameAt + entry.header.NameLength + entry.header.ExtraLength;
    const uint64_t next = entry.dataOffset + entry.header.CompressedSize;
    walk.entries.push_back(std::move(entry));
    // The entry is kept even when its data runs past the end; the walk stops after it.
    if (next > package.Size()) {
      walk.end = WalkEnd::kDataPastEnd;
      return walk;
    }
    pos = next;
  }
}

}  // namespace qelp
