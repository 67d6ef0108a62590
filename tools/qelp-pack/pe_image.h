// The stub as a PE32 image (Microsoft's "PE Format" document), as far as
// rewriting its resource section needs it.
//
// At 0x3C the offset of "PE\0\0"; then the 20-byte COFF header (machine,
// section count, ..., size of the optional header); the optional header
// (magic 0x10B for PE32; SizeOfInitializedData at 8, SectionAlignment at
// 32, FileAlignment at 36, SizeOfImage at 56, SizeOfHeaders at 60,
// CheckSum at 64, the count of data directories at 92 and the directories
// from 96, directory 2 being the resources); then 40 bytes per section
// (VirtualSize at 8, VirtualAddress at 12, SizeOfRawData at 16,
// PointerToRawData at 20).
//
// The stub is linked with its resource section last (cmake/rsrc_last.ld),
// in the file and in memory, so that section can grow into the zero
// padding behind it without moving anything else. Authenticode hashes
// the sections one after the other and then whatever follows the last
// one, so the rewritten section starts where it did and leaves no gap.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"

namespace qelp {

constexpr unsigned kResourceDirectory = 2;

struct PeSection {
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
  size_t headerAt = 0;  // where its 40-byte header is in the image
};

class PeImage {
 public:
  // Failure, reading on from "the stub ...", when `image` is no PE32 image
  // whose headers and sections lie inside it.
  explicit PeImage(Bytes image);

  const Bytes& Data() const { return image_; }
  const std::vector<PeSection>& Sections() const { return sections_; }
  uint32_t DirectoryRva(unsigned index) const;
  uint32_t DirectorySize(unsigned index) const;

  // The resource section's bytes (as far as it has raw data) and its RVA.
  // Failure when the image has none or its directory lies elsewhere.
  Bytes ResourceSection() const;
  uint32_t ResourceRva() const;

  // How many bytes the image takes in the file with a resource section of
  // `size` bytes; Failure when that section cannot grow in place (it is
  // not the last one, or data follows it).
  uint64_t LengthWithResources(size_t size) const;

  // The image with `section` as its resource section, the section table,
  // the resource directory, SizeOfImage, SizeOfInitializedData and the
  // checksum updated, padded with zeros to `length` bytes (which must be
  // at least LengthWithResources).
  Bytes WithResources(const Bytes& section, size_t length) const;

 private:
  const PeSection& ResourceSectionHeader() const;
  Bytes image_;
  size_t optional_ = 0;
  uint32_t directories_ = 0;
  std::vector<PeSection> sections_;
};

// The PE checksum of `image` (the words of the file added with carries
// folded back, the CheckSum field itself left out, plus the file's length),
// with the field at `checksumAt`.
uint32_t PeChecksum(const Bytes& image, size_t checksumAt);

}  // namespace qelp
