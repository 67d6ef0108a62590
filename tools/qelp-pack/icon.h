// Icon files (.ico) and the icon resources made of them.
//
// An .ico file is a 6-byte ICONDIR (reserved 0, type 1, image count),
// then a 16-byte ICONDIRENTRY per image (width, height, 0 meaning 256,
// colour count, reserved, planes, bit count, the image's size and its
// offset in the file), then the images. An image is a PNG file or a DIB:
// a BITMAPINFOHEADER whose height counts the colour rows and the rows of
// the 1-bit AND mask, the palette, the colours and the mask.
//
// In a program each image is an RT_ICON resource of its own, and an
// RT_GROUP_ICON holds the directory: the same 6-byte head and, per image,
// the first 12 bytes of its ICONDIRENTRY followed by its RT_ICON id
// (2 bytes) in place of the offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace qelp {

struct IconFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitCount = 0;  // bits per pixel; a PNG's from its colour type and depth
  bool png = false;
  Bytes data;
};

// The images of an .ico file; Failure naming `path` and what is wrong.
std::vector<IconFrame> ReadIconFile(const Bytes& ico, const std::string& path);

// "32 px 32-bit", "48 px PNG", "24 x 16 px 8-bit".
std::string FrameInWords(const IconFrame& frame);

// The RT_GROUP_ICON directory of `frames`, whose RT_ICON ids count up
// from `firstId`.
Bytes GroupIconDirectory(const std::vector<IconFrame>& frames, uint16_t firstId);

// The RT_ICON ids a group directory names, in its order; Failure when
// it is no icon directory.
std::vector<uint16_t> GroupIconIds(const Bytes& group);

// An RT_ICON resource's data as a frame (its size and kind from the
// image itself); Failure when it is neither PNG nor DIB.
IconFrame FrameOf(const Bytes& image);

// The PNG `png` with its image data inflated and deflated again by zlib at
// `level` (1 to 9) in one IDAT chunk, and the chunks that do not change
// the picture left out. Failure when the PNG cannot be read.
Bytes RecompressPng(const Bytes& png, int level);

}  // namespace qelp
