// The 256-byte package header between the stub and the archive:
//   0  "ZXK"
//   3  flags: 0x01 run check box shown, 0x02 file selection offered,
//      0x04 overwrite choice hidden, 0x18 initial overwrite button
//      (0x08 overwrite, 0x10 keep, 0x00 or 0x18 ask)
//   4  caption length, 5 directory length, 6 run command length
//   7  the three texts back to back, Windows-1252, no terminators
// The rest of the block is never read; the archive begins behind it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "source.h"

namespace qelp {

constexpr uint32_t kStubSize = 38400;
constexpr uint32_t kHeaderSize = 256;
constexpr uint32_t kTextsAt = 7;
constexpr size_t kMaxTextBytes = 255;
// The stub reads the texts on into the archive when they overrun the block.
constexpr size_t kMaxAllTextBytes = kHeaderSize - kTextsAt;
// "><" as the whole directory text means the system's temporary folder.
constexpr const char* kTempDirToken = "><";

enum class Overwrite { Ask, Always, Never };

struct HeaderSettings {
  std::string caption;  // all three in Windows-1252
  std::string dir;
  std::string run;
  bool showRunCheckbox = true;
  bool offerSelection = true;
  bool hideOverwrite = false;
  Overwrite overwrite = Overwrite::Ask;
};

uint8_t HeaderFlags(const HeaderSettings& settings);

// Failure when a text is too long for its length byte or the texts
// together overrun the block.
std::array<uint8_t, kHeaderSize> BuildHeader(const HeaderSettings& settings);

// What the stub takes from a package at start, read the way it reads it.
struct PackageStart {
  bool hasHeader = false;
  uint32_t archiveBase = kStubSize;
  uint8_t flags = 0;
  HeaderSettings settings;  // the defaults without a header
  size_t textBytes = 0;     // CapLen + DirLen + CmdLen
  bool textsCutShort = false;  // the file ends inside the texts
};

PackageStart ReadPackageStart(const ByteSource& package);

}  // namespace qelp
