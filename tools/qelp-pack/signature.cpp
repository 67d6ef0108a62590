/*
 * Finds a package's Authenticode certificate table from the PE stub's security directory and
 * checks it against the file. FindSignature gets the directory's offset and size from the stub's
 * bytes. It checks that the table starts past the stub and ends inside the file, and sets
 * archiveEnd to where the table starts. Then it walks the WIN_CERTIFICATE records and notes any
 * bytes after the table. Each fault is added to problems rather than thrown, so the caller sees
 * all of them. PrefixSource then reads the archive as if the file ended at archiveEnd.
 */
#include "signature.h"

#include <algorithm>

#include "archive/package_format.h"

namespace qelp {
namespace {

constexpr uint32_t kNewHeaderOffsetAt = 0x3C;
constexpr uint32_t kCoffHeaderSize = 20;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kCertificateHeadSize = 8;

// Rounds up to a multiple of kCertificateAlignment: a 13-byte record takes (13 + 7) / 8 * 8 = 16
// bytes, and one of 16 stays 16.
uint64_t Aligned(uint64_t n) { return (n + kCertificateAlignment - 1) / kCertificateAlignment * kCertificateAlignment; }

// The security directory's offset and size, or false when the stub is no
// PE image or has fewer directories. Only the stub's bytes are read.
bool SecurityDirectory(const ByteSource& package, uint32_t* offset, uint32_t* size) {
  const Bytes stub = package.ReadSome(0, static_cast<size_t>(StubSize));
  if (stub.size() < 0x40 || stub[0] != 'M' || stub[1] != 'Z') return false;
  // The offset of "PE\0\0" comes from the stub; the optional header follows its 4 bytes and the
  // 20-byte COFF header, at pe + 24.
  const uint64_t pe = Get32(&stub[kNewHeaderOffsetAt]);
  const uint64_t optional = pe + 4 + kCoffHeaderSize;
  // Since pe + 4 is less than optional, this bound also keeps the 4-byte read of the signature at
  // pe inside the stub.
  if (optional + 2 > stub.size() || Get32(&stub[pe]) != 0x00004550) return false;  // "PE\0\0"
  const uint16_t magic = Get16(&stub[optional]);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return false;
  // The directory count sits 4 bytes before the directories, which start at 96 (PE32) or 112
  // (PE32+). For PE32 with pe = 0x80: optional = 0x98, countAt = 0xF4, and directory 4 at 0xF4 + 4
  // + 32 = 0x118.
  const uint64_t countAt = optional + (magic == kPe32Magic ? 92 : 108);
  const uint64_t entry = countAt + 4 + kSecurityDirectory * 8;
  // The count must exceed 4 for directory index 4 to exist.
  if (entry + 8 > stub.size() || Get32(&stub[countAt]) <= kSecurityDirectory) return false;
  *offset = Get32(&stub[entry]);
  *size = Get32(&stub[entry + 4]);
  // An entry of offset 0 and size 0 is how an unsigned image looks.
  return *offset != 0 || *size != 0;
}

// Counts the WIN_CERTIFICATE records; a record that does not fit is a problem.
void ReadCertificates(const ByteSource& package, Signature& s) {
  const Bytes table = package.ReadSome(s.tableOffset, static_cast<size_t>(s.tableSize));
  // Each record is padded to 8 bytes, so the next one starts at the aligned length.
  for (uint64_t at = 0; at < table.size();) {
    if (at + kCertificateHeadSize > table.size()) {
      s.problems.push_back("the certificate table ends inside a certificate's head at offset " +
                           std::to_string(s.tableOffset + at));
      return;
    }
    const uint32_t length = Get32(&table[at]);
    // A length below 8 is refused here, so the loop always moves on; a length of 0 would otherwise
    // align to 0 and never advance.
    if (length < kCertificateHeadSize || at + length > table.size()) {
      s.problems.push_back("the certificate at offset " + std::to_string(s.tableOffset + at) + " claims " +
                           std::to_string(length) + " bytes, and the table holds " +
                           std::to_string(table.size() - at) + " from there: the signature is damaged");
      return;
    }
    ++s.certificates;
    at += Aligned(length);
  }
  // The records are still counted, but more than one is noted as a problem.
  if (s.certificates > 1)
    s.problems.push_back("the certificate table holds " + std::to_string(s.certificates) +
                         " signatures; Windows checks only the first, the rest is unchecked data");
}

}  // namespace

Signature FindSignature(const ByteSource& package) {
  Signature s;
  const uint64_t size = package.Size();
  s.archiveEnd = size;
  uint32_t offset = 0, length = 0;
  // Not a PE image, or an empty directory: the package is unsigned and archiveEnd stays at the
  // file's size.
  if (!SecurityDirectory(package, &offset, &length)) return s;
  s.present = true;
  s.tableOffset = offset;
  s.tableSize = length;
  const std::string where = std::to_string(length) + " bytes at offset " + std::to_string(offset);
  // A table that starts inside the stub or at or past the end is noted, and archiveEnd is left at
  // the file's size.
  if (offset < static_cast<uint64_t>(StubSize) || offset >= size) {
    s.problems.push_back("the security directory points outside the signed part of the file (" + where +
                         ", in a file of " + std::to_string(size) + " bytes)");
    return s;
  }
  // Set before the length check, so a table cut by the end of the file still bounds the archive.
  s.archiveEnd = offset;
  // Widening to 64 bits keeps the sum from wrapping: an offset of 0xFFFFFFF0 plus a length of 0x20
  // would wrap in 32 bits.
  if (offset + uint64_t{length} > size) {
    s.problems.push_back("the certificate table (" + where + ") is cut short by the end of the file at " +
                         std::to_string(size));
    return s;
  }
  if (length < kCertificateHeadSize) s.problems.push_back("the certificate table (" + where + ") holds no certificate");
  else ReadCertificates(package, s);
  // Bytes after the table lie outside what Windows hashes, so they are reported as added after
  // signing.
  if (offset + length < size)
    s.problems.push_back(std::to_string(size - offset - length) +
                         " bytes follow the certificate table: data added after signing, which the signature "
                         "does not cover");
  return s;
}

std::string SignatureInWords(const Signature& s) {
  if (!s.present) return "not signed";
  return "signed: the certificate table takes " + std::to_string(s.tableSize) + " bytes at offset " +
         std::to_string(s.tableOffset);
}

// Reads of the wrapped source are clamped to the prefix: with size_ 100, a read of 50 at offset 80
// returns at most 20 bytes.
size_t PrefixSource::ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
  if (offset >= size_) return 0;
  return whole_.ReadAt(offset, out, static_cast<size_t>(std::min<uint64_t>(count, size_ - offset)));
}

}  // namespace qelp
