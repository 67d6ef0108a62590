// What qelp-pack knows of ZIP beyond what the stub reads: records and
// features that only writers and checkers meet. The format the stub reads
// (signatures, the local header, methods, flag bits) is the shared
// archive/package_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/package_format.h"

namespace qelp {

constexpr uint32_t kZip64EndLocatorSignature = 0x07064B50;

// The stub seeks with signed 32-bit offsets: a package must stay below 2 GiB.
constexpr uint64_t kMaxPackageSize = 0x7FFFFFFF;

constexpr uint16_t kAesMethod = 99;

constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnicodePathId = 0x7075;

// "stored", "deflated", "BZIP2", ... or "method N".
std::string MethodName(uint16_t method);

}  // namespace qelp
