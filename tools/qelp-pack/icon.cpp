/*
 * Reads, checks and rewrites icon images. ReadIconFile splits an .ico file into frames through
 * FrameOf. FrameOf measures a PNG frame from its IHDR chunk, or a bitmap frame from its header,
 * whose pixel rows and mask must fit the bytes given. GroupIconDirectory writes the resource form
 * of an icon directory, which names each frame by a resource ID instead of a file offset, and
 * GroupIconIds reads those IDs back. RecompressPng re-deflates a PNG frame's pixel data into one
 * IDAT chunk.
 */
#include "icon.h"

#include <zlib.h>

#include <cstring>

namespace qelp {
namespace {

// An icon directory opens with three 16-bit fields: reserved, type and image count.
constexpr size_t kIconDirSize = 6;
// In an .ico file, each image entry ends with the image's size and file offset.
constexpr size_t kIconFileEntrySize = 16;
// In the resource form, an entry ends with a 16-bit resource ID at offset 12 in place of the
// 32-bit offset.
constexpr size_t kGroupEntrySize = 14;
constexpr uint16_t kIconType = 1;
constexpr size_t kBitmapInfoHeaderSize = 40;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kPngChunkOverhead = 12;  // length, type, CRC
// An icon frame is at most 256 x 256 pixels of 8 bytes; more is no icon.
constexpr size_t kMaxInflatedPng = 256 * (256 * 8 + 1) * 2;

uint32_t GetBig32(const uint8_t* p) {
  // The top two bytes are cast first, because p[0] promoted to int and shifted by 24 could
  // overflow.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | p[2] << 8 | p[3];
}

void PutBig32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

bool IsPng(const Bytes& image) {
  return image.size() >= sizeof kPngSignature && std::memcmp(image.data(), kPngSignature, sizeof kPngSignature) == 0;
}

struct PngChunk {
  std::string type;
  Bytes data;
};

// The chunks of a PNG file, each checked against its CRC.
std::vector<PngChunk> PngChunks(const Bytes& png) {
  std::vector<PngChunk> chunks;
  size_t at = sizeof kPngSignature;
  // Chunks are read until IEND. A file that runs out first fails on the bounds check below instead
  // of looping.
  while (chunks.empty() || chunks.back().type != "IEND") {
    if (at + kPngChunkOverhead > png.size()) throw Failure("its PNG image ends inside a chunk");
    const uint32_t length = GetBig32(&png[at]);
    // Written as a subtraction so a huge length cannot wrap the sum; the check above keeps
    // png.size() - at - 12 from underflowing.
    if (length > png.size() - at - kPngChunkOverhead) throw Failure("its PNG image ends inside a chunk");
    PngChunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
               Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)};
    // The CRC covers the 4 type bytes and the data, not the length.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[at + 4], 4 + length));
    if (crc != GetBig32(&png[at + 8 + length])) throw Failure("its PNG chunk " + c.type + " is damaged (CRC-32)");
    chunks.push_back(std::move(c));
    at += kPngChunkOverhead + length;
  }
  return chunks;
}

void PutChunk(Bytes& out, const std::string& type, const Bytes& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  PutText(out, type);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC is taken over the bytes just appended from typeAt: the type and the data.
  PutBig32(out, static_cast<uint32_t>(crc32(0, &out[typeAt], static_cast<uInt>(4 + data.size()))));
}

IconFrame PngFrame(const Bytes& image) {
  const size_t ihdr = sizeof kPngSignature;
  // IHDR must be the first chunk. That takes 8 signature bytes, 8 of chunk length and type, and
  // its 13 data bytes.
  if (image.size() < ihdr + 8 + 13 || std::memcmp(&image[ihdr + 4], "IHDR", 4) != 0)
    throw Failure("its PNG image starts without a header chunk");
  IconFrame f;
  f.png = true;
  f.width = GetBig32(&image[ihdr + 8]);
  f.height = GetBig32(&image[ihdr + 12]);
  const uint8_t depth = image[ihdr + 16], colourType = image[ihdr + 17];
  // Colour type 2 (RGB) has 3 channels, 4 (grey and alpha) has 2, 6 (RGBA) has 4, and grey or
  // palette has 1. RGBA at depth 8 gives 32 bits.
  const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  f.bitCount = static_cast<uint16_t>(channels * depth);
  return f;
}

IconFrame DibFrame(const Bytes& image) {
  // The first field is the bitmap header's own size, which must be at least the 40-byte form read
  // here.
  if (image.size() < kBitmapInfoHeaderSize || Get32(&image[0]) < kBitmapInfoHeaderSize)
    throw Failure("its image is neither PNG nor a bitmap");
  const int32_t width = static_cast<int32_t>(Get32(&image[4]));
  const int32_t doubleHeight = static_cast<int32_t>(Get32(&image[8]));
  IconFrame f;
  f.bitCount = Get16(&image[14]);
  const uint32_t compression = Get32(&image[16]);
  // The stored height counts the colour rows and the mask rows, so a 32-pixel icon says 64. It
  // must therefore be even and at most 512.
  if (width <= 0 || width > 256 || doubleHeight <= 0 || doubleHeight > 512 || doubleHeight % 2 != 0)
    throw Failure("its bitmap is " + std::to_string(width) + " x " + std::to_string(doubleHeight) +
                  " pixels, which no icon is (the height counts the colour and the mask rows)");
  if (compression != 0 || (f.bitCount != 1 && f.bitCount != 4 && f.bitCount != 8 && f.bitCount != 24 && f.bitCount != 32))
    throw Failure("its bitmap is compressed or has " + std::to_string(f.bitCount) + " bits per pixel");
  f.width = static_cast<uint32_t>(width);
  f.height = static_cast<uint32_t>(doubleHeight / 2);
  const uint32_t used = Get32(&image[32]);
  // A palette has 4 bytes per colour: the stated count, or 2^bitCount when that is 0.
  const uint64_t palette = f.bitCount <= 8 ? 4ull * (used != 0 ? used : 1u << f.bitCount) : 0;
  const uint64_t colourRow = (uint64_t{f.width} * f.bitCount + 31) / 32 * 4, maskRow = (f.width + 31) / 32 * 4;
  // Rows are padded to 4 bytes. For a 32 x 32 4-bit frame: palette 64, colour row 16, mask row 4,
  // so needed = 40 + 64 + 32 * 20 = 744.
  const uint64_t needed = Get32(&image[0]) + palette + f.height * (colourRow + maskRow);
  if (image.size() < needed)
    throw Failure("its bitmap takes " + std::to_string(image.size()) + " bytes of the " + std::to_string(needed) +
                  " its size needs");
  return f;
}

}  // namespace

IconFrame FrameOf(const Bytes& image) {
  // A frame counts as PNG only by its signature; anything else must pass as a bitmap.
  IconFrame f = IsPng(image) ? PngFrame(image) : DibFrame(image);
  f.data = image;
  return f;
}

std::vector<IconFrame> ReadIconFile(const Bytes& ico, const std::string& path) {
  if (ico.size() < kIconDirSize || Get16(&ico[0]) != 0 || Get16(&ico[2]) != kIconType)
    throw Failure(path + ": no icon file (an .ico starts with 00 00 01 00)");
  const size_t count = Get16(&ico[4]);
  if (count == 0) throw Failure(path + ": the icon file holds no image");
  if (kIconDirSize + count * kIconFileEntrySize > ico.size())
    throw Failure(path + ": the icon file ends inside its directory of " + std::to_string(count) + " images");
  std::vector<IconFrame> frames;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = &ico[kIconDirSize + i * kIconFileEntrySize];
    // Read into 64-bit values, so offset + size cannot wrap before it is compared with the file
    // size.
    const uint64_t size = Get32(entry + 8), offset = Get32(entry + 12);
    const std::string image = path + ": image " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (offset + size > ico.size() || size == 0)
      throw Failure(image + " lies outside the file (" + std::to_string(size) + " bytes at offset " +
                    std::to_string(offset) + ", in a file of " + std::to_string(ico.size()) + ")");
    try {
      // A frame's own Failure is rethrown with the image's number in front, for example "x.ico:
      // image 2 of 5: ...".
      frames.push_back(FrameOf(Bytes(ico.begin() + offset, ico.begin() + offset + size)));
    } catch (const Failure& f) {
      throw Failure(image + ": " + f.what());
    }
  }
  return frames;
}

std::string FrameInWords(const IconFrame& f) {
  // For example "48 px 32-bit", "16 x 24 px 8-bit", or "256 px PNG".
  const std::string size = f.width == f.height ? std::to_string(f.width) + " px"
                                               : std::to_string(f.width) + " x " + std::to_string(f.height) + " px";
  return size + (f.png ? " PNG" : " " + std::to_string(f.bitCount) + "-bit");
}

Bytes GroupIconDirectory(const std::vector<IconFrame>& frames, uint16_t firstId) {
  Bytes out;
  Put16(out, 0);
  Put16(out, kIconType);
  Put16(out, static_cast<uint32_t>(frames.size()));
  uint16_t id = firstId;
  for (const IconFrame& f : frames) {
    // The width and height bytes cannot hold 256, so 256 is written as 0.
    out.push_back(static_cast<uint8_t>(f.width >= 256 ? 0 : f.width));
    out.push_back(static_cast<uint8_t>(f.height >= 256 ? 0 : f.height));
    // Below 8 bits a palette is implied: 4 bits gives 16 colours. From 8 bits up, the count is 0.
    out.push_back(f.bitCount < 8 ? static_cast<uint8_t>(1u << f.bitCount) : 0);  // colour count
    out.push_back(0);
    Put16(out, 1);  // planes
    Put16(out, f.bitCount);
    Put32(out, static_cast<uint32_t>(f.data.size()));
    // IDs run from firstId in frame order. The frame at index i must be stored under the resource
    // ID firstId + i.
    Put16(out, id++);
  }
  return out;
}

std::vector<uint16_t> GroupIconIds(const Bytes& group) {
  if (group.size() < kIconDirSize || Get16(&group[2]) != kIconType) throw Failure("its icon group is no icon directory");
  const size_t count = Get16(&group[4]);
  if (kIconDirSize + count * kGroupEntrySize > group.size()) throw Failure("its icon group ends inside its directory");
  std::vector<uint16_t> ids;
  // Each ID sits at offset 12 of its 14-byte entry.
  for (size_t i = 0; i < count; ++i) ids.push_back(Get16(&group[kIconDirSize + i * kGroupEntrySize + 12]));
  return ids;
}

Bytes RecompressPng(const Bytes& png, int level) {
  Bytes compressed, out(std::begin(kPngSignature), std::end(kPngSignature));
  std::vector<PngChunk> kept;
  for (PngChunk& c : PngChunks(png)) {
    // The IDAT chunks are joined in order because together they carry one zlib stream. Chunks not
    // named here, such as text chunks, are dropped.
    if (c.type == "IDAT") compressed.insert(compressed.end(), c.data.begin(), c.data.end());
    else if (c.type == "IHDR" || c.type == "PLTE" || c.type == "tRNS" || c.type == "gAMA" || c.type == "cHRM" ||
             c.type == "sRGB" || c.type == "iCCP")
      kept.push_back(std::move(c));
  }
  Bytes raw(kMaxInflatedPng);
  uLongf rawSize = raw.size();
  // Fails also when the pixel data inflates to more than kMaxInflatedPng, since the buffer is that
  // size.
  if (uncompress(raw.data(), &rawSize, compressed.data(), compressed.size()) != Z_OK)
    throw Failure("its PNG image data cannot be inflated");
  // compressBound gives room for the worst case, so compress2 does not run out of space.
  Bytes again(compressBound(rawSize));
  uLongf againSize = again.size();
  if (compress2(again.data(), &againSize, raw.data(), rawSize, level) != Z_OK) throw Failure("zlib cannot deflate");
  again.resize(againSize);
  // Kept in their order, which puts IHDR first and PLTE and tRNS before IDAT.
  for (const PngChunk& c : kept) PutChunk(out, c.type, c.data);
  // All of the re-deflated data goes into a single IDAT, followed by an empty IEND.
  PutChunk(out, "IDAT", again);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace qelp
