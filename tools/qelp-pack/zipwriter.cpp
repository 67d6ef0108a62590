// Writes the records of a ZIP archive as PKWARE's APPNOTE.TXT lays them
// out: local file headers, data descriptors, central directory headers, the
// Zip64 end of central directory record and locator when the directory's
// count or offset needs them, and the end of central directory record, plus Info-ZIP's Unicode Path extra
// field for names that Windows-1252 alone would not carry.
#include "zipwriter.h"

#include <libdeflate.h>

#include <ctime>

#include "cp1252.h"

namespace qelp {
namespace {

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
void PutCommonFields(Bytes& out, const ZipEntry& e, uint32_t compressedSize) {
  Put16(out, VersionNeeded(e));
  Put16(out, e.flags);
  Put16(out, e.method);
  Put16(out, e.dosTime);
  Put16(out, e.dosDate);
  Put32(out, e.crc);
  Put32(out, compressedSize);
  Put32(out, e.uncompressedSize);
  Put16(out, static_cast<uint32_t>(e.name.size()));
}

// The end records with room for the entries so far and one more.
uint64_t EndRecordsSize(size_t count) {
  return EndRecordSize + (count + 1 > kMaxClassicCount ? kZip64EndRecordSize + kZip64LocatorSize : 0);
}

constexpr uint16_t kZip64Version = 45;

}  // namespace

ZipWriter::ZipWriter(Sink& out, uint64_t archiveOffset, uint64_t sizeLimit)
    : out_(out), offset_(archiveOffset), sizeLimit_(sizeLimit) {}

void ZipWriter::Write(const Bytes& bytes) {
  out_.Write(bytes);
  offset_ += bytes.size();
}

Bytes ZipWriter::LocalHeader(const ZipEntry& e, uint32_t compressedSize) const {
  const Bytes extra = UnicodePathExtra(e.name);
  Bytes header;
  Put32(header, LocalHeaderSignature);
  PutCommonFields(header, e, compressedSize);
  Put16(header, static_cast<uint32_t>(extra.size()));
  PutText(header, e.name);
  header.insert(header.end(), extra.begin(), extra.end());
  return header;
}

// The package as it would be with `more` bytes added to the entry, its
// central header and the end records.
void ZipWriter::CheckLimit(uint64_t more) const {
  if (offset_ + more + central_.size() + centralHeaderSize_ + EndRecordsSize(count_) > sizeLimit_)
    throw Failure("the package would grow past " + std::to_string(sizeLimit_) + " bytes at " + Cp1252ToUtf8(name_) +
                  "; the stub reads packages below 2 GiB only");
}

void ZipWriter::BeginEntry(const ZipEntry& e) {
  name_ = e.name;
  centralHeaderSize_ = CentralHeaderSize + e.name.size() + UnicodePathExtra(e.name).size();
  headerOffset_ = offset_;
  headerPosition_ = out_.Position();
  const Bytes header = LocalHeader(e, 0);
  CheckLimit(header.size());
  Write(header);
  dataStart_ = offset_;
}

void ZipWriter::WriteData(const uint8_t* data, size_t count) {
  CheckLimit(count + DataDescriptorSize);
  out_.Write(data, count);
  offset_ += count;
}

void ZipWriter::RestartData() {
  out_.Truncate(headerPosition_ + (dataStart_ - headerOffset_));
  offset_ = dataStart_;
}

void ZipWriter::EndEntry(const ZipEntry& e) {
  const uint32_t compressedSize = static_cast<uint32_t>(DataSize());
  const Bytes header = LocalHeader(e, compressedSize);
  out_.Overwrite(headerPosition_, header.data(), header.size());
  if (e.flags & EntryHasDescriptor) {
    Bytes d;
    Put32(d, DataDescriptorSignature);
    Put32(d, e.crc);
    Put32(d, compressedSize);
    Put32(d, e.uncompressedSize);
    Write(d);
  }
  const Bytes extra = UnicodePathExtra(e.name);
  Put32(central_, CentralHeaderSignature);
  Put16(central_, kVersionMadeBy);
  PutCommonFields(central_, e, compressedSize);
  Put16(central_, static_cast<uint32_t>(extra.size()));
  Put16(central_, 0);  // comment length
  Put16(central_, 0);  // disk number
  Put16(central_, 0);  // internal attributes
  Put32(central_, 0);  // external attributes
  Put32(central_, static_cast<uint32_t>(headerOffset_));
  PutText(central_, e.name);
  central_.insert(central_.end(), extra.begin(), extra.end());
  ++count_;
}

void ZipWriter::Add(const ZipEntry& e) {
  BeginEntry(e);
  WriteData(e.data);
  EndEntry(e);
}

void ZipWriter::Finish() {
  const uint64_t centralOffset = offset_;
  Write(central_);
  const uint64_t centralSize = central_.size();
  const bool zip64 =
      count_ > kMaxClassicCount || centralSize >= kMaxClassicValue || centralOffset >= kMaxClassicValue;
  if (zip64) {
    const uint64_t recordOffset = offset_;
    Bytes records;
    Put32(records, kZip64EndRecordSignature);
    Put64(records, kZip64EndRecordSize - 12);  // what follows this field
    Put16(records, kZip64Version);             // made by
    Put16(records, kZip64Version);             // needed to extract
    Put32(records, 0);                         // this disk
    Put32(records, 0);                         // the disk where the directory starts
    Put64(records, count_);                    // entries on this disk
    Put64(records, count_);                    // entries in all
    Put64(records, centralSize);
    Put64(records, centralOffset);
    Put32(records, kZip64EndLocatorSignature);
    Put32(records, 0);  // the disk of the Zip64 end record
    Put64(records, recordOffset);
    Put32(records, 1);  // disks in all
    Write(records);
  }
  // A field too small for its value says 0xFFFF or 0xFFFFFFFF: "in the Zip64 record".
  const auto classicCount = static_cast<uint32_t>(count_ > kMaxClassicCount ? kMaxClassicCount : count_);
  const auto classic = [](uint64_t v) { return static_cast<uint32_t>(v >= kMaxClassicValue ? kMaxClassicValue : v); };
  Bytes end;
  Put32(end, EndRecordSignature);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, classicCount);
  Put16(end, classicCount);
  Put32(end, classic(centralSize));
  Put32(end, classic(centralOffset));
  Put16(end, 0);
  Write(end);
  central_.clear();
  central_.shrink_to_fit();
}

namespace {

struct CivilTime {
  int64_t year;
  int month, day, hour, minute, second;
};

// The UTC calendar date and time of a count of seconds since 1970, by
// arithmetic alone (the proleptic Gregorian calendar counted in 400-year
// eras of 146097 days, from March on so that the leap day comes last): the
// same on every system, where gmtime_r is POSIX's only.
CivilTime CivilFromUnix(int64_t t) {
  int64_t days = t / 86400, rest = t % 86400;
  if (rest < 0) rest += 86400, --days;
  days += 719468;  // from 0000-03-01 on
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  CivilTime c;
  c.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  c.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  c.year = yearOfEra + era * 400 + (c.month <= 2 ? 1 : 0);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  return c;
}

}  // namespace

void DosDateTime(int64_t unixTime, uint16_t* dosTime, uint16_t* dosDate) {
  const CivilTime utc = CivilFromUnix(unixTime);
  if (utc.year < 1980) {
    *dosTime = 0;
    *dosDate = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  if (utc.year > 2107) {
    *dosTime = (23 << 11) | (59 << 5) | 29;
    *dosDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  *dosTime = static_cast<uint16_t>(utc.hour << 11 | utc.minute << 5 | utc.second / 2);
  *dosDate = static_cast<uint16_t>((utc.year - 1980) << 9 | utc.month << 5 | utc.day);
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
