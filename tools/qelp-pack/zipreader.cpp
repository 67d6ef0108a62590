#include "zipreader.h"

#include <libdeflate.h>

#include <algorithm>

#include "cp1252.h"
#include "signature.h"

namespace qelp {
namespace {

constexpr size_t kMaxCommentSize = 0xFFFF;

// Up to 7 zero bytes that a signer puts between the archive and an
// 8-byte-aligned certificate table.
bool OnlyAlignment(const Bytes& tail, size_t from) {
  return tail.size() - from < kCertificateAlignment &&
         std::all_of(tail.begin() + static_cast<ptrdiff_t>(from), tail.end(), [](uint8_t b) { return b == 0; });
}

// The last end record whose comment reaches exactly to the end of the
// archive (or to the alignment before a certificate table); a comment may
// itself hold the signature, so the search goes on backwards until the
// lengths agree.
std::optional<uint64_t> FindEndRecord(const ByteSource& archive, bool padded) {
  const uint64_t size = archive.Size();
  if (size < EndRecordSize) return std::nullopt;
  const uint64_t from = size - std::min<uint64_t>(size, EndRecordSize + kMaxCommentSize);
  const Bytes tail = archive.ReadSome(from, static_cast<size_t>(size - from));
  for (size_t i = tail.size() - EndRecordSize + 1; i-- > 0;) {
    const uint8_t* p = tail.data() + i;
    if (Get32(p) != EndRecordSignature) continue;
    const size_t end = i + EndRecordSize + Get16(p + 20);
    if (end == tail.size() || (padded && end < tail.size() && OnlyAlignment(tail, end))) return from + i;
  }
  return std::nullopt;
}

bool HasZip64Extra(const Bytes& extra) {
  for (size_t i = 0; i + 4 <= extra.size(); i += 4 + Get16(&extra[i + 2])) {
    if (Get16(&extra[i]) == kZip64ExtraId) return true;
  }
  return false;
}

std::optional<std::string> UnicodePath(const CentralEntry& e) {
  for (size_t i = 0; i + 4 <= e.extra.size(); i += 4 + Get16(&e.extra[i + 2])) {
    const size_t size = Get16(&e.extra[i + 2]);
    if (Get16(&e.extra[i]) != kUnicodePathId || size < 5 || i + 4 + size > e.extra.size()) continue;
    const uint8_t* field = &e.extra[i + 4];
    // The field counts only while its CRC-32 still matches the name beside it.
    if (field[0] != 1 || Get32(field + 1) != libdeflate_crc32(0, e.rawName.data(), e.rawName.size())) continue;
    std::string utf8(reinterpret_cast<const char*>(field + 5), size - 5);
    if (DecodeUtf8(utf8)) return utf8;
  }
  return std::nullopt;
}

CentralEntry ParseCentralEntry(const ByteSource& archive, uint64_t& pos, int64_t correction, const std::string& path) {
  const Bytes h = archive.Read(pos, CentralHeaderSize, path + ": the central directory");
  if (Get32(h.data()) != CentralHeaderSignature)
    throw Failure(path + ": the central directory is damaged at offset " + std::to_string(pos));
  CentralEntry e;
  e.versionMadeBy = Get16(&h[4]);
  e.flags = Get16(&h[8]);
  e.method = Get16(&h[10]);
  e.modTime = Get16(&h[12]);
  e.modDate = Get16(&h[14]);
  e.crc = Get32(&h[16]);
  e.compressedSize = Get32(&h[20]);
  e.uncompressedSize = Get32(&h[24]);
  const size_t nameLength = Get16(&h[28]);
  const size_t extraLength = Get16(&h[30]);
  const size_t commentLength = Get16(&h[32]);
  e.externalAttributes = Get32(&h[38]);
  const uint32_t localOffset = Get32(&h[42]);
  const Bytes name = archive.Read(pos + CentralHeaderSize, nameLength, path + ": the central directory");
  e.rawName.assign(name.begin(), name.end());
  e.extra = archive.Read(pos + CentralHeaderSize + nameLength, extraLength, path + ": the central directory");
  e.zip64 = HasZip64Extra(e.extra) || e.compressedSize == 0xFFFFFFFF || e.uncompressedSize == 0xFFFFFFFF ||
            localOffset == 0xFFFFFFFF;
  e.localOffset = static_cast<uint64_t>(localOffset + correction);
  pos += CentralHeaderSize + nameLength + extraLength + commentLength;
  return e;
}

}  // namespace

bool CentralEntry::IsDirectory() const {
  return !rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\');
}

std::optional<CodePage> CentralEntry::NameCodePage(std::optional<CodePage> assumed) const {
  const bool ascii = std::all_of(rawName.begin(), rawName.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  if (ascii || (flags & kFlagUtf8) || UnicodePath(*this)) return std::nullopt;
  if (assumed) return assumed;
  return DecodeUtf8(rawName) ? CodePage::kUtf8 : CodePage::k437;
}

std::string CentralEntry::NameUtf8(std::optional<CodePage> assumed) const {
  if (auto unicode = UnicodePath(*this); unicode && !(flags & kFlagUtf8)) return *unicode;
  const std::optional<CodePage> page = NameCodePage(assumed);
  return page ? ToUtf8(rawName, *page) : rawName;
}

namespace {

// Where the central directory really is: `recordedEnd` is where the
// record that follows it (the end record, or the Zip64 end record) lies.
void PlaceDirectory(CentralDirectory& dir, uint64_t recordedEnd, uint64_t size, uint64_t recordedOffset,
                    const std::string& path) {
  if (size > recordedEnd)
    throw Failure(path + ": the end record gives a central directory larger than what precedes it");
  // A Zip64 offset is 64 bits; one this far is no file's, and the
  // correction must stay a signed 64-bit number.
  if (recordedOffset >= uint64_t{1} << 62)
    throw Failure(path + ": the end record gives the central directory an offset past any file");
  dir.offset = recordedEnd - size;
  dir.correction = static_cast<int64_t>(dir.offset) - static_cast<int64_t>(recordedOffset);
}

// The Zip64 end record named by the locator right before the end record,
// found where the locator says or, in an archive with data in front,
// right before the locator. Failure when neither place holds one.
Bytes Zip64EndRecord(const ByteSource& archive, uint64_t locatorAt, uint64_t* recordAt, const std::string& path) {
  const Bytes locator = archive.Read(locatorAt, kZip64LocatorSize, path);
  const uint64_t candidates[] = {Get64(&locator[8]), locatorAt - std::min<uint64_t>(locatorAt, kZip64EndRecordSize)};
  for (uint64_t at : candidates) {
    if (at + kZip64EndRecordSize > locatorAt) continue;
    Bytes record = archive.Read(at, kZip64EndRecordSize, path);
    if (Get32(record.data()) != kZip64EndRecordSignature) continue;
    *recordAt = at;
    return record;
  }
  throw Failure(path + ": the Zip64 end locator points to no Zip64 end record");
}

}  // namespace

std::optional<CentralDirectory> ReadCentralDirectory(const ByteSource& archive, const std::string& path,
                                                     bool padded) {
  const auto endAt = FindEndRecord(archive, padded);
  if (!endAt) return std::nullopt;
  const Bytes end = archive.Read(*endAt, EndRecordSize, path);
  CentralDirectory dir;
  dir.endRecordOffset = *endAt;
  uint64_t count = Get16(&end[10]);
  uint64_t size = Get32(&end[12]);
  uint64_t recordedOffset = Get32(&end[16]);
  uint64_t recordedEnd = *endAt;
  dir.zip64 = *endAt >= kZip64LocatorSize &&
              Get32(archive.Read(*endAt - kZip64LocatorSize, 4, path).data()) == kZip64EndLocatorSignature;
  if (dir.zip64) {
    const Bytes record = Zip64EndRecord(archive, *endAt - kZip64LocatorSize, &recordedEnd, path);
    count = Get64(&record[32]);
    size = Get64(&record[40]);
    recordedOffset = Get64(&record[48]);
  }
  PlaceDirectory(dir, recordedEnd, size, recordedOffset, path);
  // Every central header takes 46 bytes at least: a count that cannot fit is no reason to read on.
  if (count > size / CentralHeaderSize)
    throw Failure(path + ": the end record counts " + std::to_string(count) +
                  " entries, more than its central directory can hold");
  uint64_t pos = dir.offset;
  for (uint64_t i = 0; i < count; ++i) dir.entries.push_back(ParseCentralEntry(archive, pos, dir.correction, path));
  return dir;
}

}  // namespace qelp
