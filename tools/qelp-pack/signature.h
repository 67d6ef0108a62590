// Authenticode signatures of a package, found the way Windows finds them.
//
// The stub is a PE/COFF image (Microsoft's "PE Format" document): at 0x3C
// the offset of "PE\0\0", then the 20-byte COFF header, then the optional
// header, magic 0x10B (PE32) or 0x20B (PE32+), whose data directories
// follow at offset 96 (PE32) or 112 (PE32+), the count of them just
// before. Directory 4, the security directory, holds a *file offset* and
// a size: the certificate table, which a signer appends at the end of the
// file, 8-byte aligned (zero padding in front of it). The table is a run
// of WIN_CERTIFICATE records (length 4 bytes including this 8-byte head,
// revision 2 bytes, type 2 bytes, then the signature), each padded to 8.
//
// The signature covers the file except the checksum, this directory entry
// and the table itself; so the archive, which must stay the last thing the
// signature covers, ends where the table starts, and anything behind the
// table is data added after signing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source.h"

namespace qelp {

constexpr uint32_t kCertificateAlignment = 8;

struct Signature {
  bool present = false;        // the security directory is not empty
  uint64_t tableOffset = 0;
  uint64_t tableSize = 0;
  size_t certificates = 0;     // WIN_CERTIFICATE records in the table
  uint64_t archiveEnd = 0;     // where the package's archive must end
  std::vector<std::string> problems;  // each reads on from "the package: ..."
};

// The certificate table of `package`, if it has one. A file that is no PE
// image, or has an empty security directory, is unsigned: archiveEnd is
// then its size.
Signature FindSignature(const ByteSource& package);

// "signed: the certificate table takes N bytes at offset M" or "not signed".
std::string SignatureInWords(const Signature& signature);

// The first `size` bytes of another source: a signed package's archive.
class PrefixSource : public ByteSource {
 public:
  PrefixSource(const ByteSource& whole, uint64_t size) : whole_(whole), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const override;

 private:
  const ByteSource& whole_;
  uint64_t size_;
};

}  // namespace qelp
