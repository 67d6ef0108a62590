// The central directory of an archive, as ordinary ZIP tools read it: the
// end record found from the end of the file, the directory it points to,
// and local header offsets corrected for data in front of the archive
// (a stub, or a package header).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cp1252.h"
#include "source.h"
#include "zipformat.h"

namespace qelp {

struct CentralEntry {
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t modTime = 0;
  uint16_t modDate = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t externalAttributes = 0;
  std::string rawName;
  Bytes extra;
  uint64_t localOffset = 0;  // in the file, corrected
  bool zip64 = false;        // a size or offset lives in a Zip64 extra field

  bool IsDirectory() const;
  // The name in UTF-8: from the UTF-8 flag, the Unicode Path extra field,
  // or else in the `assumed` code page; without one, valid UTF-8 bytes as
  // they are and others in code page 437.
  std::string NameUtf8(std::optional<CodePage> assumed = std::nullopt) const;
  // The code page the name is read in: none when it says its own
  // encoding (the flag or the extra field) or is ASCII, where none matters.
  std::optional<CodePage> NameCodePage(std::optional<CodePage> assumed = std::nullopt) const;
};

struct CentralDirectory {
  uint64_t endRecordOffset = 0;
  uint64_t offset = 0;     // where the directory really is
  int64_t correction = 0;  // added to every offset the archive records
  bool zip64 = false;      // found through a Zip64 end record
  std::vector<CentralEntry> entries;
};

// Empty when the file has no end of central directory record; Failure
// when the directory it points to is damaged. `padded`: the archive is
// followed by a certificate table, and may end in its alignment.
std::optional<CentralDirectory> ReadCentralDirectory(const ByteSource& archive, const std::string& path,
                                                     bool padded = false);

}  // namespace qelp
