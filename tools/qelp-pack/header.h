// The package header between the stub and the archive, as qelp-pack
// builds it and reads it back the way the stub does (its layout is in
// archive/package_format.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "source.h"
#include "archive/package_format.h"

namespace qelp {

constexpr size_t kMaxTextBytes = 255;
// The stub reads the texts on into the archive when they overrun the block.
constexpr size_t kMaxAllTextBytes = PackageHeaderSize - PackageTextsAt;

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
std::array<uint8_t, PackageHeaderSize> BuildHeader(const HeaderSettings& settings);

// What the stub takes from a package at start, read the way it reads it.
struct PackageStart {
  bool hasHeader = false;
  uint32_t archiveBase = StubSize;
  uint8_t flags = 0;
  HeaderSettings settings;  // the defaults without a header
  size_t textBytes = 0;     // CapLen + DirLen + CmdLen
  bool textsCutShort = false;  // the file ends inside the texts
};

PackageStart ReadPackageStart(const ByteSource& package);

}  // namespace qelp
