// Writes the records of a ZIP archive as PKWARE's APPNOTE.TXT lays them
// out: local file headers, data descriptors, central directory headers and
// the end of central directory record, plus Info-ZIP's Unicode Path extra
// field for names that Windows-1252 alone would not carry.
#include "zipwriter.h"

#include <libdeflate.h>

#include <ctime>

#include "cp1252.h"

namespace qelp {
namespace {

constexpr size_t kMaxEntries = 0xFFFF;
// Made by MS-DOS/FAT (host 0), ZIP 2.0: the names are 8-bit text of the
// Windows machine that unpacks them, and no Unix modes are claimed.
constexpr uint16_t kVersionMadeBy = 20;

bool IsAscii(const std::string& s) {
  for (char c : s) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

uint16_t VersionNeeded(const ZipEntry& e) {
  return e.method == MethodDeflated || (e.flags & EntryEncrypted) ? 20 : 10;
}

// Windows-1252 names are not what the APPNOTE's code page 437 default
// promises; tools that read this field show the real characters. It goes
// into both headers, or Info-ZIP unzip finds the two names differ; the
// stub skips extra fields.
Bytes UnicodePathExtra(const std::string& name) {
  Bytes extra;
  if (IsAscii(name)) return extra;
  const std::string utf8 = Cp1252ToUtf8(name);
  Put16(extra, kUnicodePathId);
  Put16(extra, static_cast<uint32_t>(5 + utf8.size()));
  extra.push_back(1);
  Put32(extra, libdeflate_crc32(0, name.data(), name.size()));
  PutText(extra, utf8);
  return extra;
}

// The fields the local and the central header share, from "version needed" on.
void PutCommonFields(Bytes& out, const ZipEntry& e) {
  Put16(out, VersionNeeded(e));
  Put16(out, e.flags);
  Put16(out, e.method);
  Put16(out, e.dosTime);
  Put16(out, e.dosDate);
  Put32(out, e.crc);
  Put32(out, static_cast<uint32_t>(e.data.size()));
  Put32(out, e.uncompressedSize);
  Put16(out, static_cast<uint32_t>(e.name.size()));
}

}  // namespace

ZipWriter::ZipWriter(Sink& out, uint64_t archiveOffset, uint64_t sizeLimit)
    : out_(out), offset_(archiveOffset), sizeLimit_(sizeLimit) {}

void ZipWriter::Write(const Bytes& bytes) {
  out_.Write(bytes);
  offset_ += bytes.size();
}

void ZipWriter::Add(const ZipEntry& e) {
  if (count_ == kMaxEntries)
    throw Failure("more than " + std::to_string(kMaxEntries) + " files; a package holds at most that many");
  const bool descriptor = e.flags & EntryHasDescriptor;
  const Bytes extra = UnicodePathExtra(e.name);
  const uint64_t local =
      LocalHeaderSize + e.name.size() + extra.size() + e.data.size() + (descriptor ? DataDescriptorSize : 0);
  const uint64_t central = CentralHeaderSize + e.name.size() + extra.size();
  const uint64_t total = offset_ + local + central_.size() + central + EndRecordSize;
  if (total > sizeLimit_)
    throw Failure("the package would grow past " + std::to_string(sizeLimit_) + " bytes at " +
                  Cp1252ToUtf8(e.name) + "; the stub reads packages below 2 GiB only");

  Bytes header;
  Put32(header, LocalHeaderSignature);
  PutCommonFields(header, e);
  Put16(header, static_cast<uint32_t>(extra.size()));
  PutText(header, e.name);
  header.insert(header.end(), extra.begin(), extra.end());
  const uint64_t headerOffset = offset_;
  Write(header);
  Write(e.data);
  if (descriptor) {
    Bytes d;
    Put32(d, DataDescriptorSignature);
    Put32(d, e.crc);
    Put32(d, static_cast<uint32_t>(e.data.size()));
    Put32(d, e.uncompressedSize);
    Write(d);
  }

  Put32(central_, CentralHeaderSignature);
  Put16(central_, kVersionMadeBy);
  PutCommonFields(central_, e);
  Put16(central_, static_cast<uint32_t>(extra.size()));
  Put16(central_, 0);  // comment length
  Put16(central_, 0);  // disk number
  Put16(central_, 0);  // internal attributes
  Put32(central_, 0);  // external attributes
  Put32(central_, static_cast<uint32_t>(headerOffset));
  PutText(central_, e.name);
  central_.insert(central_.end(), extra.begin(), extra.end());
  ++count_;
}

void ZipWriter::Finish() {
  const uint64_t centralOffset = offset_;
  Bytes end;
  Put32(end, EndRecordSignature);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint32_t>(count_));
  Put16(end, static_cast<uint32_t>(count_));
  Put32(end, static_cast<uint32_t>(central_.size()));
  Put32(end, static_cast<uint32_t>(centralOffset));
  Put16(end, 0);
  Write(central_);
  Write(end);
}

void DosDateTime(int64_t unixTime, uint16_t* dosTime, uint16_t* dosDate) {
  const time_t t = static_cast<time_t>(unixTime);
  struct tm utc {};
  if (gmtime_r(&t, &utc) == nullptr || utc.tm_year < 80) {
    *dosTime = 0;
    *dosDate = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  if (utc.tm_year > 207) {
    *dosTime = (23 << 11) | (59 << 5) | 29;
    *dosDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  *dosTime = static_cast<uint16_t>(utc.tm_hour << 11 | utc.tm_min << 5 | utc.tm_sec / 2);
  *dosDate = static_cast<uint16_t>((utc.tm_year - 80) << 9 | (utc.tm_mon + 1) << 5 | utc.tm_mday);
}

void ClampDosTime(int64_t latest, uint16_t* dosTime, uint16_t* dosDate) {
  uint16_t time, date;
  DosDateTime(latest, &time, &date);
  // Date above time, each field above the next: the words order as the moments do.
  if ((uint32_t{*dosDate} << 16 | *dosTime) > (uint32_t{date} << 16 | time)) {
    *dosTime = time;
    *dosDate = date;
  }
}

}  // namespace qelp
