// Writes the ZIP archive of a package: local headers that carry the real
// CRC-32 and sizes (the stub reads nothing else), then a central directory
// and end record whose offsets count from the start of the whole file, so
// that ordinary ZIP tools open the package as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sink.h"
#include "zipformat.h"

namespace qelp {


struct ZipEntry {
  std::string name;  // Windows-1252, as stored
  uint16_t method = MethodStored;
  // Bit 3 only on copied encrypted entries whose password check byte is
  // the time's high byte; they keep a data descriptor behind their data.
  uint16_t flags = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint32_t uncompressedSize = 0;
  Bytes data;  // as stored: compressed, encrypted with the encryption header in front
};

class ZipWriter {
 public:
  // `archiveOffset` is where the archive begins in the file.
  ZipWriter(Sink& out, uint64_t archiveOffset, uint64_t sizeLimit = kMaxPackageSize);
  // Failure, with nothing written, when the package would grow past the limit.
  void Add(const ZipEntry& entry);
  void Finish();
  // The size of the file written so far.
  uint64_t Offset() const { return offset_; }
  size_t Count() const { return count_; }

 private:
  void Write(const Bytes& bytes);

  Sink& out_;
  uint64_t offset_;
  uint64_t sizeLimit_;
  Bytes central_;
  size_t count_ = 0;
};

// DOS date and time in UTC, whatever the packing machine's time zone,
// clamped to the years 1980 to 2107.
void DosDateTime(int64_t unixTime, uint16_t* dosTime, uint16_t* dosDate);

// A DOS date and time later than `latest` becomes `latest`.
void ClampDosTime(int64_t latest, uint16_t* dosTime, uint16_t* dosDate);

}  // namespace qelp
