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
  Bytes data;  // for Add: as stored (compressed, encrypted with the encryption header in front)
};

// An entry is written in a stream: its local header first, then its data
// in pieces, then the header again with the method, CRC-32 and sizes that
// only the end of the data tells (the stub reads them nowhere else).
class ZipWriter {
 public:
  // `archiveOffset` is where the archive begins in the file, the sink's
  // position now.
  ZipWriter(Sink& out, uint64_t archiveOffset, uint64_t sizeLimit = kMaxPackageSize);
  void BeginEntry(const ZipEntry& entry);
  // Failure when the package would grow past the limit.
  void WriteData(const uint8_t* data, size_t count);
  void WriteData(const Bytes& data) { WriteData(data.data(), data.size()); }
  // Drops the data written since BeginEntry.
  void RestartData();
  uint64_t DataSize() const { return offset_ - dataStart_; }
  // `entry` with its final method, flags, CRC-32 and size; the stored size
  // is what was written.
  void EndEntry(const ZipEntry& entry);
  // A whole entry at once, its data in `entry.data`.
  void Add(const ZipEntry& entry);
  // The central directory and the end record, with the Zip64 end records
  // in front when the count or an offset does not fit the classic one.
  void Finish();
  // The size of the file written so far.
  uint64_t Offset() const { return offset_; }
  size_t Count() const { return count_; }

 private:
  void Write(const Bytes& bytes);
  Bytes LocalHeader(const ZipEntry& e, uint32_t compressedSize) const;
  void CheckLimit(uint64_t more) const;

  Sink& out_;
  uint64_t offset_;
  uint64_t sizeLimit_;
  Bytes central_;
  size_t count_ = 0;
  uint64_t headerOffset_ = 0;  // of the entry being written
  uint64_t headerPosition_ = 0;  // the same in the sink
  uint64_t dataStart_ = 0;
  std::string name_;
  uint64_t centralHeaderSize_ = 0;  // of the entry being written
};

// DOS date and time in UTC, whatever the packing machine's time zone,
// clamped to the years 1980 to 2107.
void DosDateTime(int64_t unixTime, uint16_t* dosTime, uint16_t* dosDate);

// A DOS date and time later than `latest` becomes `latest`.
void ClampDosTime(int64_t latest, uint16_t* dosTime, uint16_t* dosDate);

}  // namespace qelp
