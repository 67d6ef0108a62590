// The VERSIONINFO resource: the file's properties that Windows shows on
// the Details tab and that GetFileVersionInfo/VerQueryValue read.
//
// It is a tree of blocks, each: its length in bytes (2), the length of its
// value (2; in characters for text, in bytes otherwise), its type (2; 1
// text, 0 binary), its key as UTF-16 with a NUL, padding to 4, its value,
// padding to 4, and its child blocks, each starting on 4. The root,
// "VS_VERSION_INFO", holds VS_FIXEDFILEINFO (52 bytes: the signature
// FEEF04BD, the file and product versions as four 16-bit numbers, flags,
// OS and type) and the children "StringFileInfo", with one table of
// strings per language and code page ("040904E4": US English, code page
// 1252), and "VarFileInfo", whose "Translation" names that pair.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"

namespace qelp {

using VersionNumbers = std::array<uint16_t, 4>;

struct VersionInfo {
  VersionNumbers fileVersion{};
  VersionNumbers productVersion{};
  // Key ("CompanyName", "FileVersion", ...) and text, both UTF-8.
  std::vector<std::pair<std::string, std::string>> strings;
};

Bytes BuildVersionInfo(const VersionInfo& info);

// Failure, reading on from "the stub's version information ...", when the
// blocks do not fit one another or the fixed part is missing.
VersionInfo ReadVersionInfo(const Bytes& resource);

// "1.2.3.4" as numbers (missing ones are 0). With `whole`, the text must
// be one to four numbers from 0 to 65535 separated by dots; otherwise
// those are read from the text's start ("2.1 beta" gives 2.1.0.0). Empty
// when there are none.
std::optional<VersionNumbers> ParseVersionNumbers(std::string_view text, bool whole);

std::string VersionNumbersInWords(const VersionNumbers& numbers);

}  // namespace qelp
