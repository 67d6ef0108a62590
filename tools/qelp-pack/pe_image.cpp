/*
 * Parses a PE32 image's headers and section table once, in the constructor, checking that each
 * piece lies inside the bytes. It then answers questions about the data directories and the
 * resource section, and builds a copy with a new resource section. ResourceSectionHeader finds the
 * section whose VirtualAddress equals the resource directory's RVA, and every resource method goes
 * through it. WithResources first has LengthWithResources confirm that the section can grow in
 * place. It then copies everything before the section, appends the new one, pads with zeros and
 * patches the size fields, finishing with the checksum.
 */
#include "pe_image.h"

#include <algorithm>
#include <string>

namespace qelp {
namespace {

constexpr size_t kNewHeaderOffsetAt = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint16_t kPe32Magic = 0x10B;
// Offsets in the optional header.
constexpr size_t kSizeOfInitializedDataAt = 8;
constexpr size_t kSectionAlignmentAt = 32;
constexpr size_t kFileAlignmentAt = 36;
constexpr size_t kSizeOfImageAt = 56;
constexpr size_t kCheckSumAt = 64;
constexpr size_t kDirectoryCountAt = 92;
constexpr size_t kDirectoriesAt = 96;
// Offsets in a section header.
constexpr size_t kVirtualSizeAt = 8;
constexpr size_t kRawSizeAt = 16;

void Set32(Bytes& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rounds up to a multiple, e.g. AlignUp(1000, 512) = 1511 / 512 * 512 = 1024; a zero alignment
// would divide by zero, which the constructor's power-of-two check rules out for both alignments
// it reads.
uint64_t AlignUp(uint64_t n, uint32_t alignment) { return (n + alignment - 1) / alignment * alignment; }

bool PowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

PeImage::PeImage(Bytes image) : image_(std::move(image)) {
  const uint64_t size = image_.size();
  // 0x40 bytes cover the DOS header through the 4-byte field at 0x3C that is read next.
  if (size < 0x40 || image_[0] != 'M' || image_[1] != 'Z') throw Failure("the stub is no Windows program (no MZ header)");
  const uint64_t pe = Get32(&image_[kNewHeaderOffsetAt]);
  // Computed in 64 bits so a huge offset read from the file cannot wrap; the bound also covers the
  // COFF fields at pe + 6 and pe + 20 and the 2-byte magic just after the COFF header.
  if (pe + 4 + kCoffHeaderSize + 2 > size || Get32(&image_[pe]) != 0x00004550)  // "PE\0\0"
    throw Failure("the stub is no PE image (no PE header)");
  const uint16_t count = Get16(&image_[pe + 6]);
  const uint16_t optionalSize = Get16(&image_[pe + 20]);
  optional_ = pe + 4 + kCoffHeaderSize;
  if (Get16(&image_[optional_]) != kPe32Magic) throw Failure("the stub is no PE32 image (32-bit)");
  // The optional header must reach at least the first directory at 96 and end inside the image.
  if (optionalSize < kDirectoriesAt || optional_ + optionalSize > size)
    throw Failure("the stub's optional header does not fit in it");
  // The stated directory count is clamped to what the optional header holds, 8 bytes each:
  // optionalSize 224 allows (224 - 96) / 8 = 16, so DirectoryRva never reads past the header.
  directories_ = std::min<uint32_t>(Get32(&image_[optional_ + kDirectoryCountAt]),
                                    (optionalSize - kDirectoriesAt) / 8);
  const uint32_t fileAlignment = Get32(&image_[optional_ + kFileAlignmentAt]);
  const uint32_t sectionAlignment = Get32(&image_[optional_ + kSectionAlignmentAt]);
  if (!PowerOfTwo(fileAlignment) || !PowerOfTwo(sectionAlignment))
    throw Failure("the stub's file or section alignment is no power of two");
  const uint64_t table = optional_ + optionalSize;
  // count is at most 65535, so count * 40 cannot overflow in 64 bits.
  if (table + uint64_t{count} * kSectionHeaderSize > size) throw Failure("the stub's section table does not fit in it");
  for (size_t i = 0; i < count; ++i) {
    PeSection s;
    s.headerAt = table + i * kSectionHeaderSize;
    s.virtualSize = Get32(&image_[s.headerAt + kVirtualSizeAt]);
    s.virtualAddress = Get32(&image_[s.headerAt + 12]);
    s.rawSize = Get32(&image_[s.headerAt + kRawSizeAt]);
    s.rawOffset = Get32(&image_[s.headerAt + 20]);
    // Only sections with bytes in the file are bounds-checked; ResourceSectionHeader accepts only
    // such a section, and the copies made from it rely on this check.
    if (s.rawSize != 0 && uint64_t{s.rawOffset} + s.rawSize > size)
      throw Failure("the stub's section " + std::to_string(i + 1) + " runs past its end");
    sections_.push_back(s);
  }
}

uint32_t PeImage::DirectoryRva(unsigned index) const {
  // An index past the clamped count reads as 0, the same as an empty directory.
  return index < directories_ ? Get32(&image_[optional_ + kDirectoriesAt + 8 * index]) : 0;
}

uint32_t PeImage::DirectorySize(unsigned index) const {
  return index < directories_ ? Get32(&image_[optional_ + kDirectoriesAt + 8 * index + 4]) : 0;
}

const PeSection& PeImage::ResourceSectionHeader() const {
  const uint32_t rva = DirectoryRva(kResourceDirectory);
  if (rva == 0) throw Failure("the stub has no resources");
  for (const PeSection& s : sections_) {
    // The directory must start its section exactly and the section must have file bytes; resources
    // placed inside a larger section are refused.
    if (s.virtualAddress == rva && s.rawSize != 0) return s;
  }
  throw Failure("the stub's resources do not start a section of their own");
}

uint32_t PeImage::ResourceRva() const { return ResourceSectionHeader().virtualAddress; }

Bytes PeImage::ResourceSection() const {
  const PeSection& s = ResourceSectionHeader();
  // The raw size is padded to FileAlignment, so when VirtualSize is set the smaller of the two
  // drops that padding: virtual 0x1234 and raw 0x1400 give 0x1234 bytes.
  const uint32_t length = s.virtualSize != 0 ? std::min(s.virtualSize, s.rawSize) : s.rawSize;
  return Bytes(image_.begin() + s.rawOffset, image_.begin() + s.rawOffset + length);
}

uint64_t PeImage::LengthWithResources(size_t size) const {
  const PeSection& r = ResourceSectionHeader();
  for (const PeSection& s : sections_) {
    if (&s == &r) continue;
    // The resource section must be last both in memory (no higher RVA) and in the file (no later
    // raw offset).
    if (s.virtualAddress > r.virtualAddress || (s.rawSize != 0 && s.rawOffset > r.rawOffset))
      throw Failure("the stub's resource section is not its last, so it cannot grow; a stub from this "
                    "project's build has it last");
  }
  const uint64_t end = uint64_t{r.rawOffset} + r.rawSize;
  // end lies inside the image by the constructor's check, so everything from there to the end must
  // be zero.
  if (std::any_of(image_.begin() + end, image_.end(), [](uint8_t b) { return b != 0; }))
    throw Failure("data follows the stub's resource section, which a rewrite would lose");
  // e.g. rawOffset 0x5000, a 0x1234-byte section and FileAlignment 0x200 give 0x5000 + 0x1400 =
  // 0x6400.
  return r.rawOffset + AlignUp(size, Get32(&image_[optional_ + kFileAlignmentAt]));
}

Bytes PeImage::WithResources(const Bytes& section, size_t length) const {
  const PeSection& r = ResourceSectionHeader();
  const uint64_t needed = LengthWithResources(section.size());
  if (needed > length) throw Failure("the stub would take " + std::to_string(needed) + " bytes, more than " + std::to_string(length));
  // The new raw size is the section rounded up to FileAlignment, 0x1400 in the example above.
  const uint32_t rawSize = static_cast<uint32_t>(needed - r.rawOffset);
  Bytes out(image_.begin(), image_.begin() + r.rawOffset);
  out.insert(out.end(), section.begin(), section.end());
  // The zeros fill the alignment padding and anything up to `length`; bytes past `needed` lie
  // outside every section.
  out.resize(length, 0);
  Set32(out, r.headerAt + kVirtualSizeAt, static_cast<uint32_t>(section.size()));
  Set32(out, r.headerAt + kRawSizeAt, rawSize);
  // Only the directory's size changes; its RVA stays, since the section starts where it did.
  Set32(out, optional_ + kDirectoriesAt + 8 * kResourceDirectory + 4, static_cast<uint32_t>(section.size()));
  const uint32_t sectionAlignment = Get32(&image_[optional_ + kSectionAlignmentAt]);
  // SizeOfImage becomes the end of the resource section in memory, rounded to SectionAlignment;
  // this holds because that section was checked to be last.
  Set32(out, optional_ + kSizeOfImageAt,
        static_cast<uint32_t>(AlignUp(uint64_t{r.virtualAddress} + section.size(), sectionAlignment)));
  const uint32_t initialized = Get32(&image_[optional_ + kSizeOfInitializedDataAt]);
  // The old raw size is swapped for the new one, leaving every other section's share of the total
  // as it was.
  Set32(out, optional_ + kSizeOfInitializedDataAt, initialized - r.rawSize + rawSize);
  // Computed last, over the finished bytes, so every field patched above is covered.
  Set32(out, optional_ + kCheckSumAt, PeChecksum(out, optional_ + kCheckSumAt));
  return out;
}

uint32_t PeChecksum(const Bytes& image, size_t checksumAt) {
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    // Skips both 16-bit halves of the 4-byte CheckSum field, so its old value does not count.
    if (i == checksumAt || i == checksumAt + 2) continue;
    // Little-endian 16-bit words; an odd final byte counts as a word with a zero high byte.
    sum += image[i] | (i + 1 < image.size() ? image[i + 1] << 8 : 0);
    // The carry is folded back after each addition, keeping sum below 0x20000.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  // The file's length is added after the last fold.
  return static_cast<uint32_t>(sum + image.size());
}

}  // namespace qelp
