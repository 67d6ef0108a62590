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

// The Zip64 end of central directory record and its locator, which come
// before the end record when a count, size or offset of the central
// directory does not fit the end record's 16- and 32-bit fields.
constexpr uint32_t kZip64EndRecordSignature = 0x06064B50;
constexpr uint32_t kZip64EndLocatorSignature = 0x07064B50;
constexpr size_t kZip64EndRecordSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr uint64_t kMaxClassicCount = 0xFFFF;
constexpr uint64_t kMaxClassicValue = 0xFFFFFFFF;
// An entry's own sizes stay 32-bit (the stub reads no other), and
// 0xFFFFFFFF would tell ZIP tools to look for a Zip64 field.
constexpr uint64_t kMaxEntrySize = kMaxClassicValue - 1;

// The stub seeks with signed 32-bit offsets: a package must stay below 2 GiB.
constexpr uint64_t kMaxPackageSize = 0x7FFFFFFF;

constexpr uint16_t kAesMethod = 99;

constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnicodePathId = 0x7075;

// Why an entry of `size` bytes cannot go into a package, or empty.
std::string EntrySizeProblem(uint64_t size);

// "stored", "deflated", "BZIP2", ... or "method N".
std::string MethodName(uint16_t method);

// The local header (the shared LocalHeader) from its 30 bytes.
LocalHeader ParseLocalHeader(const uint8_t* bytes30);

}  // namespace qelp
