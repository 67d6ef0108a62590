// The archive as the stub reads it, walked by the stub's own walk (its
// archive/ core, built for this machine): local headers one after another
// from the archive base, each next position following from the sizes in
// the header just read, 16-byte data descriptors with their signature
// passed over, and the end at the first place that holds no local header.
// The central directory is never consulted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source.h"
#include "zipformat.h"

namespace qelp {

struct WalkedEntry {
  uint64_t offset = 0;  // of the local header
  LocalHeader header{};
  std::string rawName;  // the NameLength bytes, as far as the file holds them
  std::string name;     // as the stub lists and creates it: Windows-1252, UTF-8 names converted
  bool nameRefused = false;  // the stub refuses it: cut, or not in Windows-1252
  Bytes extra;
  uint64_t dataOffset = 0;
};

enum class WalkEnd {
  kCentralDirectory,  // the normal end
  kEndRecord,         // an archive without central directory entries
  kEndOfFile,
  kOtherSignature,
  kTruncatedHeader,   // the file ends inside a local header or its name
  kEmptyName,         // the stub stops with "Filename fehlt ."
  kDataPastEnd,       // the last entry's data runs past the end of the file
  kPastTwoGiB,        // the stub's signed 32-bit seek cannot reach the position
};

struct Walk {
  std::vector<WalkedEntry> entries;
  WalkEnd end = WalkEnd::kEndOfFile;
  uint64_t endOffset = 0;
  uint32_t endSignature = 0;

  bool EndsCleanly() const { return end == WalkEnd::kCentralDirectory || end == WalkEnd::kEndRecord; }
  std::string EndInWords() const;
};

Walk WalkArchive(const ByteSource& package, uint64_t archiveBase);

}  // namespace qelp
