// Hand-built stubs and icons for the tests of qelp-pack's resource
// rewriting: a PE32 image laid out as the stub build lays it out (headers,
// a code section, the resource section last, zeros to the stub size), and
// icon frames as bitmaps or PNG files.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "icon.h"
#include "resources.h"
#include "archive/package_format.h"

namespace qelp::test {

constexpr uint32_t kPeAt = 0x80;
constexpr uint32_t kOptionalAt = kPeAt + 24;
constexpr uint32_t kOptionalSize = 224;
constexpr uint32_t kHeadersSize = 0x400;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kCodeRva = 0x1000;

inline uint32_t AlignUp(uint32_t n, uint32_t alignment) { return (n + alignment - 1) / alignment * alignment; }

inline void Set32At(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void Set16At(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutSection(Bytes& image, size_t at, const char* name, uint32_t vsize, uint32_t va, uint32_t raw,
                       uint32_t rawAt) {
  for (size_t i = 0; name[i]; ++i) image[at + i] = static_cast<uint8_t>(name[i]);
  Set32At(image, at + 8, vsize);
  Set32At(image, at + 12, va);
  Set32At(image, at + 16, raw);
  Set32At(image, at + 20, rawAt);
}

// A stub of `codeBytes` of code (0xCC) and then `resources`, padded to
// `length` bytes; with `resourcesFirst` the resource section comes before
// the code, as the default linker script would have put .reloc behind it.
inline Bytes PeStub(uint32_t codeBytes, const Resources& resources, bool resourcesFirst = false,
                    uint32_t length = StubSize) {
  const uint32_t codeRaw = AlignUp(codeBytes, kFileAlignment);
  const uint32_t rsrcRva = resourcesFirst ? kCodeRva : AlignUp(kCodeRva + codeBytes, kSectionAlignment);
  const Bytes rsrc = WriteResources(resources, rsrcRva);
  const uint32_t rsrcRaw = AlignUp(static_cast<uint32_t>(rsrc.size()), kFileAlignment);
  const uint32_t codeRva = resourcesFirst ? AlignUp(kCodeRva + rsrc.size(), kSectionAlignment) : kCodeRva;
  const uint32_t codeAt = resourcesFirst ? kHeadersSize + rsrcRaw : kHeadersSize;
  const uint32_t rsrcAt = resourcesFirst ? kHeadersSize : kHeadersSize + codeRaw;
  Bytes image(std::max<size_t>(length, kHeadersSize + codeRaw + rsrcRaw), 0);
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = kPeAt;
  image[kPeAt] = 'P';
  image[kPeAt + 1] = 'E';
  Set16At(image, kPeAt + 4, 0x14C);
  Set16At(image, kPeAt + 6, 2);
  Set16At(image, kPeAt + 20, kOptionalSize);
  Set16At(image, kOptionalAt, 0x10B);
  Set32At(image, kOptionalAt + 8, rsrcRaw);  // SizeOfInitializedData
  Set32At(image, kOptionalAt + 32, kSectionAlignment);
  Set32At(image, kOptionalAt + 36, kFileAlignment);
  Set32At(image, kOptionalAt + 56,
          AlignUp(std::max(rsrcRva + static_cast<uint32_t>(rsrc.size()), codeRva + codeBytes), kSectionAlignment));
  Set32At(image, kOptionalAt + 60, kHeadersSize);
  Set16At(image, kOptionalAt + 68, 2);
  Set32At(image, kOptionalAt + 92, 16);
  Set32At(image, kOptionalAt + 96 + 2 * 8, rsrcRva);
  Set32At(image, kOptionalAt + 96 + 2 * 8 + 4, static_cast<uint32_t>(rsrc.size()));
  const size_t table = kOptionalAt + kOptionalSize;
  PutSection(image, table, ".text", codeBytes, codeRva, codeRaw, codeAt);
  PutSection(image, table + 40, ".rsrc", static_cast<uint32_t>(rsrc.size()), rsrcRva, rsrcRaw, rsrcAt);
  std::fill(image.begin() + codeAt, image.begin() + codeAt + codeBytes, 0xCC);
  std::copy(rsrc.begin(), rsrc.end(), image.begin() + rsrcAt);
  return image;
}

// A square 32-bit bitmap frame of one colour (B, G, R, A bytes); or, with
// `bits` 4, a 16-colour one.
inline Bytes Bitmap(uint32_t size, uint32_t bgra = 0xFF3366CC, uint16_t bits = 32) {
  Bytes b;
  Put32(b, 40);
  Put32(b, size);
  Put32(b, 2 * size);
  Put16(b, 1);
  Put16(b, bits);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  if (bits == 4) {
    for (int i = 0; i < 16; ++i) Put32(b, i * 0x111111);
  }
  const uint32_t row = (size * bits + 31) / 32 * 4, maskRow = (size + 31) / 32 * 4;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < row / 4; ++x) Put32(b, bits == 32 ? bgra : 0x77777777);
  }
  b.resize(b.size() + size * maskRow, 0);
  return b;
}

inline void PutBig32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

inline void PngChunk(Bytes& b, const std::string& type, const Bytes& data) {
  PutBig32(b, static_cast<uint32_t>(data.size()));
  const size_t at = b.size();
  PutText(b, type);
  b.insert(b.end(), data.begin(), data.end());
  PutBig32(b, static_cast<uint32_t>(crc32(0, &b[at], static_cast<uInt>(4 + data.size()))));
}

// The raw rows of a square RGBA picture whose every pixel is `rgba` (bytes
// in that order), each row led by filter byte 0.
inline Bytes PngRows(uint32_t size, uint32_t rgba) {
  Bytes raw;
  for (uint32_t y = 0; y < size; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < size; ++x) PutBig32(raw, rgba);
  }
  return raw;
}

// A square 8-bit RGBA PNG of `rows`, deflated by zlib at `level` (0
// stores them as they are), with `extra` chunks before the image data.
inline Bytes Png(uint32_t size, const Bytes& rows, int level = 9,
                 const std::vector<std::pair<std::string, Bytes>>& extra = {}) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBig32(ihdr, size);
  PutBig32(ihdr, size);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  for (const auto& [type, data] : extra) PngChunk(b, type, data);
  Bytes deflated(compressBound(rows.size()));
  uLongf length = deflated.size();
  compress2(deflated.data(), &length, rows.data(), rows.size(), level);
  deflated.resize(length);
  PngChunk(b, "IDAT", deflated);
  PngChunk(b, "IEND", {});
  return b;
}

// An .ico file of `images`, in that order.
inline Bytes IconFile(const std::vector<Bytes>& images) {
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const Bytes& image : images) {
    const IconFrame f = FrameOf(image);
    b.insert(b.end(), {static_cast<uint8_t>(f.width), static_cast<uint8_t>(f.height), 0, 0});
    Put16(b, 1);
    Put16(b, f.bitCount);
    Put32(b, static_cast<uint32_t>(image.size()));
    Put32(b, offset);
    offset += static_cast<uint32_t>(image.size());
  }
  for (const Bytes& image : images) b.insert(b.end(), image.begin(), image.end());
  return b;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The stub's manifest as the build writes it: asInvoker, room behind it.
inline Bytes Manifest() {
  return Text("<assembly><trustInfo><security><requestedPrivileges>\n"
              "<requestedExecutionLevel level=\"asInvoker\"            uiAccess=\"false\"/>\n"
              "</requestedPrivileges></security></trustInfo></assembly>");
}

// The stub's resources in small: MNICON with one 32 px 16-colour image, a
// dialog, the manifest; all in US English, as the build has them.
inline Resources StubResources() {
  const Bytes image = Bitmap(32, 0, 4);
  return {
      {{kRtIcon, {}}, {1, {}}, 0x409, 0, image},
      {{kRtDialog, {}}, ResourceId::Named("MAINDIALOG"), 0x409, 0, Bytes(120, 0x11)},
      {{kRtGroupIcon, {}}, ResourceId::Named("MNICON"), 0x409, 0, GroupIconDirectory({FrameOf(image)}, 1)},
      {{kRtManifest, {}}, {1, {}}, 0x409, 0, Manifest()},
  };
}

}  // namespace qelp::test
